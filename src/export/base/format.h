// The output formats of the exporter: each gets the reports one at a time,
// in file order, and writes them as they come, so that memory does not grow
// with the file.
#ifndef VORUVEZIRUD_EXPORT_FORMAT_H_
#define VORUVEZIRUD_EXPORT_FORMAT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export/base/corrections.h"
#include "report/report.h"
#include "report/report_reader.h"

namespace voruvezirud {

// What the formats show in place of a severity for a report whose interview
// ended before every criterion was answered.
inline constexpr char kIncompleteSeverity[] = "incomplete";

// What a whole file held, for the formats that end with a summary.
struct ExportSummary {
  std::uint64_t reports = 0;
  // Per band of the verdict table, in its order: complete reports only.
  std::array<std::uint64_t, std::tuple_size<VerdictTable>::value> perBand{};
  // Reports that did not match the report's texts, and stretches of bytes
  // that belong to no report.
  std::uint64_t damaged = 0;
  std::uint64_t inconsistent = 0;
  // Of the damage, the stretches of bytes that belong to no report.
  std::uint64_t stray = 0;
  // Reports of interviews that ended before every criterion was answered:
  // counted apart, as no severity, since their score is a partial count.
  std::uint64_t incomplete = 0;
  // The report file's name as the messages show it ("standard input" for -).
  std::string fileName;
  // Reports that the format could write only in part (see FormatNotices).
  std::uint64_t partial = 0;
  // Reports left out as entered in error, and lines of the corrections
  // file that are no correction or name nothing in the file.
  std::uint64_t voided = 0;
  std::uint64_t badCorrections = 0;
};

// Told by a format of what it writes only in part or doubts, for the
// exporter to name on standard error: handed to the format when it is made.
class FormatNotices {
 public:
  virtual ~FormatNotices() = default;
  // A report that the format could write only in part (a word that the
  // format cannot carry, left out), with what it left out and why, as a
  // phrase: "its first name is left out: ...". The exporter names the
  // report and ends with status 1.
  virtual void partlyWritten(const ReadReport& report,
                             const std::string& what) = 0;
  // Something in a report that the format shows but doubts, such as an
  // assessment date after the page's date, as a phrase: "its assessment
  // date 05/07/2099 is after the page's date 14/12/2026". The exporter
  // names the report as a warning; the exit status stays as it is.
  virtual void warn(const ReadReport& report, const std::string& what) = 0;
};

// The notices of a format that no one names (a test's, say).
inline FormatNotices& unheardNotices() {
  class Unheard : public FormatNotices {
    void partlyWritten(const ReadReport&, const std::string&) override {}
    void warn(const ReadReport&, const std::string&) override {}
  };
  static Unheard unheard;
  return unheard;
}

class ExportFormat {
 public:
  explicit ExportFormat(FormatNotices& notices) : notices_(notices) {}
  virtual ~ExportFormat() = default;
  // Called once per whole report (consistent or not), words in UTF-8.
  virtual void add(const ReadReport& report) = 0;
  // Called in place of add() for a report that the corrections mend: its
  // words as corrected, and the lines that hold with the words as typed.
  // The formats that show no more than the corrected words take add().
  virtual void addCorrected(const ReadReport& report,
                            const Amendments& /*amendments*/) {
    add(report);
  }
  // Called in place of add() for a report that the corrections void, which
  // is in no count: only the formats that must take back what they sent
  // before show it.
  virtual void voided(const ReadReport& /*report*/,
                      const Amendments& /*amendments*/) {}
  // Called once before the first report with the pairs of typed records
  // (by their client keys, each pair's lesser first) that the corrections
  // say are two clients; only the formats that flag possible duplicates
  // take them.
  virtual void distinctClients(
      const std::vector<std::pair<std::string, std::string>>& /*pairs*/) {}
  // Called once per damage and per inconsistency, in file order, with the
  // sentence that standard error gets after the file's name and place; only
  // the formats that show them take them.
  virtual void problem(const SourcePlace& /*place*/,
                       const std::string& /*sentence*/) {}
  // Called in place of problem() for each damage, with what the reader
  // knows of it: whether it is stray bytes, and whose report it was.
  virtual void damaged(const Damage& damage) {
    problem(damage.place, damage.what);
  }
  // Called once at the end.
  virtual void finish(const ExportSummary& summary) = 0;

 protected:
  void partlyWritten(const ReadReport& report, const std::string& what) const {
    notices_.partlyWritten(report, what);
  }
  void warned(const ReadReport& report, const std::string& what) const {
    notices_.warn(report, what);
  }

 private:
  FormatNotices& notices_;
};

// What the HTML page counts from besides the reports.
struct PageSettings {
  // The page's date, YYYYMMDD: a client is overdue, and an assessment date
  // implausible, as counted from it.
  std::uint32_t date = 0;
  // A client whose latest assessment is older than this many days is
  // overdue for a reassessment.
  int overdueDays = 90;
  // The report file as the exporter was given it ("-" for standard input),
  // and the corrections file when one was given: the page's suggested
  // correct lines name them so.
  std::string reportFile = kReportFileName;
  std::string correctionsFile;
  // The corrections file as messages name it, which the page names beside
  // each correction's line number.
  std::string correctionsName = std::string(kReportFileName) + ".corrections";
};

// The environment variable that fixes the page's date (DD/MM/YYYY) when
// --page-date does not; without either it is the computer's local date.
inline constexpr char kPageDateVariable[] = "VORUVEZIRUD_PAGE_DATE";

// What a format that writes to a stream is made with: the stream, whom it
// tells of what it writes in part or doubts, and the page's settings, which
// only the page reads.
struct StreamOutput {
  std::ostream& out;
  FormatNotices& notices;
  PageSettings page;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FORMAT_H_
