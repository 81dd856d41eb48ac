// What the exporter does with each report and each damage that the reader
// finds: names the problems on standard error, counts them, applies the
// corrections, and hands the whole reports to the format. The one place
// where corrections apply, so that every format sees the same reports.
#ifndef VORUVEZIRUD_EXPORT_EXPORT_SINK_H_
#define VORUVEZIRUD_EXPORT_EXPORT_SINK_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "export/base/corrections.h"
#include "export/base/format.h"
#include "platform/messages.h"
#include "report/report_reader.h"

namespace voruvezirud {

// The line that names a place in the report file and what is there.
inline std::string placedLine(const std::string& shownName,
                              const SourcePlace& place,
                              const std::string& what) {
  return messageLine(kExporterProgram, shownName,
                     "line " + std::to_string(place.line) + ", byte " +
                         std::to_string(place.offset) + ": " + what);
}

// What the formats tell of the reports they write in part or doubt, named
// on standard error like the reader's problems; those written in part make
// the run's status 1.
class ReportNotices : public FormatNotices {
 public:
  ReportNotices(const std::string& shownName, std::ostream& err)
      : shownName_(shownName), err_(err) {}

  void partlyWritten(const ReadReport& report,
                     const std::string& what) override {
    say(report, "report " + std::to_string(report.number) + ": " + what);
    ++partial_;
  }

  // Named as a warning; the run's status stays as it is.
  void warn(const ReadReport& report, const std::string& what) override {
    say(report,
        "warning: report " + std::to_string(report.number) + ": " + what);
  }

  std::uint64_t partial() const { return partial_; }

 private:
  void say(const ReadReport& report, const std::string& what) {
    err_ << placedLine(shownName_, report.place, what) << std::flush;
  }

  const std::string& shownName_;
  std::ostream& err_;
  std::uint64_t partial_ = 0;
};

class ExportSink : public ReportSink {
 public:
  // The formats get the file's name as it is (for standard input, as the
  // messages name it), and show it in their own way. The notices are those
  // that the format was made with, whose count of reports written in part
  // the summary holds. The corrections (none when null) come with the name
  // their file's messages show.
  ExportSink(const std::string& fileName, const std::string& shownName,
             ExportFormat& format, const ReportNotices& notices,
             std::ostream& err, Corrections* corrections = nullptr,
             const std::string& correctionsName = "")
      : shownName_(shownName),
        format_(format),
        notices_(notices),
        err_(err),
        corrections_(corrections != nullptr && !corrections->empty()
                         ? corrections
                         : nullptr),
        correctionsName_(correctionsName) {
    summary_.fileName = fileName;
    if (corrections != nullptr) badCorrections(corrections->bad());
    if (corrections_ != nullptr) {
      format_.distinctClients(corrections_->distinctPairs());
    }
  }

  // The report as the corrections leave it, or none when it is void.
  void report(const ReadReport& report) override;

  // Whether corrections apply, which name each report by its digest.
  bool correcting() const { return corrections_ != nullptr; }

  // Names the corrections that named no report in the whole file.
  void correctionsRead() {
    if (corrections_ != nullptr) badCorrections(corrections_->unused());
  }

  void damage(const Damage& damage) override {
    sayOnly(damage.place, damage.what);
    format_.damaged(damage);
    ++summary_.damaged;
    if (damage.stray) ++summary_.stray;
  }

  // Damage that belongs to no place in the file, such as its end moving.
  void damage(const std::string& what) {
    err_ << messageLine(kExporterProgram, shownName_, what) << std::flush;
    ++summary_.damaged;
  }

  const ExportSummary& summary() {
    summary_.partial = notices_.partial();
    return summary_;
  }

 private:
  // Counts the report and hands it on, with what mends it (or nullptr).
  void take(const ReadReport& report, const Amendments* amendments);

  // Names each bad line of the corrections file; they make the status 1.
  void badCorrections(const std::vector<BadCorrection>& lines);

  void say(const SourcePlace& place, const std::string& what) {
    sayOnly(place, what);
    format_.problem(place, what);
  }

  void sayOnly(const SourcePlace& place, const std::string& what) {
    err_ << placedLine(shownName_, place, what) << std::flush;
  }

  const std::string& shownName_;
  ExportFormat& format_;
  const ReportNotices& notices_;
  std::ostream& err_;
  ExportSummary summary_;
  Corrections* corrections_;
  const std::string correctionsName_;
  // The corrected copy, reused from report to report.
  ReadReport corrected_;
};

// 1 when some report was damaged, inconsistent or exported in part, else 0.
int readStatus(const ExportSummary& summary);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_EXPORT_SINK_H_
