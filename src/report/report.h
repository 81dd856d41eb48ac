// The report of one assessment, as it is appended to the report file. Its
// layout is one table of pieces, so that whatever reads reports back can walk
// the very texts that wrote them.
#ifndef VORUVEZIRUD_REPORT_REPORT_H_
#define VORUVEZIRUD_REPORT_REPORT_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/assessment_record.h"

namespace voruvezirud {

// What one piece of a report holds.
enum class PieceKind {
  kText,        // the fixed text given with the piece
  kTodaysDate,  // the record's words, as typed
  kFirstName,
  kLastName,
  kDateOfBirth,
  kCriterion,    // the criterion's report form from the catalogue
  kAnswer,       // the criterion's answer character
  kTally,        // the yes-tally in decimal
  kVerdictLine,  // the verdict table's line for the tally (none outside it)
};

struct ReportPiece {
  PieceKind kind;
  // kText only.
  const char* text;
  // kCriterion and kAnswer only: 0 for criterion 1.
  std::size_t criterion;
  // True for every piece the table names; a piece left out of the table is
  // value-initialised, so the compiler's check of the table finds it false.
  bool named = false;
};

// Identifying fields, then per criterion its form, its answer and what ends
// it, then the score, the verdict and the closing line. Its definition is
// checked whole when it is compiled: a table short of an entry does not build.
using ReportLayout = std::array<ReportPiece, 9 + 3 * kCriterionCount + 7>;
extern const ReportLayout kReportLayout;

// The record's word that a word piece (kTodaysDate, kFirstName, kLastName,
// kDateOfBirth) stands for, or nullptr for any other piece: the one place
// that ties a piece to its field, for the writer and the reader alike.
const std::string* recordWord(PieceKind kind, const AssessmentRecord& record);
std::string* recordWord(PieceKind kind, AssessmentRecord& record);

// The file in the current folder that every run appends its report to, and
// that the exporter reads by default.
inline constexpr char kReportFileName[] = "etohdsmv.txt";

// The last line of every report; the next report follows right after it.
inline constexpr char kReportClosingLine[] =
    " End of assessment report (DSM V alcohol use disorder screening)";

// A scored assessment's report as views of the fixed texts and the record's
// words, in order, with "\n" for every line break. It is not copied into one
// piece, so a report with huge words costs no second copy of them. The views
// are valid while both this and the record live.
class ReportPieces {
 public:
  explicit ReportPieces(const AssessmentRecord& record);
  ReportPieces(const ReportPieces&) = delete;
  ReportPieces& operator=(const ReportPieces&) = delete;

  const std::vector<std::string_view>& views() const { return views_; }
  std::size_t size() const;

 private:
  std::string tally_;
  std::vector<std::string_view> views_;
};

// The whole report in one string, for the places that need it whole.
std::string composeReport(const AssessmentRecord& record);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_REPORT_H_
