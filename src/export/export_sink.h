// What the exporter does with each report and each damage that the reader
// finds: names the problems on standard error, counts them, and hands the
// whole reports to the format.
#ifndef VORUVEZIRUD_EXPORT_EXPORT_SINK_H_
#define VORUVEZIRUD_EXPORT_EXPORT_SINK_H_

#include <ostream>
#include <string>

#include "export/base/format.h"
#include "platform/messages.h"
#include "report/report_reader.h"

namespace voruvezirud {

class ExportSink : public ReportSink {
 public:
  // The formats get the file's name as it is (for standard input, as the
  // messages name it), and show it in their own way.
  ExportSink(const std::string& fileName, const std::string& shownName,
             ExportFormat& format, std::ostream& err)
      : shownName_(shownName), format_(format), err_(err) {
    summary_.fileName = fileName;
  }

  void report(const ReadReport& report) override {
    for (const Problem& problem : report.problems) {
      say(problem.place, "report " + std::to_string(report.number) +
                             " is inconsistent: " + problem.sentence);
    }
    ++summary_.reports;
    if (!report.complete)
      ++summary_.incomplete;
    else if (report.band != nullptr)
      ++summary_.perBand[bandIndex(*report.band)];
    if (!report.consistent) ++summary_.inconsistent;
    format_.add(report);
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

  // A doubt about a report that the format still shows in full: named on
  // standard error, and the run's status stays as it is.
  void warn(const ReadReport& report, const std::string& what) {
    err_ << messageLine(kExporterProgram, shownName_,
                        "line " + std::to_string(report.place.line) +
                            ", byte " + std::to_string(report.place.offset) +
                            ": warning: report " +
                            std::to_string(report.number) + ": " + what)
         << std::flush;
  }

  // A report that the format could write only in part: named like the
  // others, and it makes the run's status 1.
  void partlyWritten(const ReadReport& report, const std::string& what) {
    say(report.place, "report " + std::to_string(report.number) + ": " + what);
    ++summary_.partial;
  }

  const ExportSummary& summary() const { return summary_; }

 private:
  void say(const SourcePlace& place, const std::string& what) {
    sayOnly(place, what);
    format_.problem(place, what);
  }

  void sayOnly(const SourcePlace& place, const std::string& what) {
    err_ << messageLine(kExporterProgram, shownName_,
                        "line " + std::to_string(place.line) + ", byte " +
                            std::to_string(place.offset) + ": " + what)
         << std::flush;
  }

  const std::string& shownName_;
  ExportFormat& format_;
  std::ostream& err_;
  ExportSummary summary_;
};

// 1 when some report was damaged, inconsistent or exported in part, else 0.
int readStatus(const ExportSummary& summary);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_EXPORT_SINK_H_
