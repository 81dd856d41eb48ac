/*
 * Holds the fixed order of a report's pieces in one constant table and turns a scored record into
 * text by walking it. ReportPieces makes one view per table entry, in table order, and
 * composeReport joins those views into a string. The record must be scored first: the score and
 * the verdict both come from its yesTally as it stands, and no answers are counted here.
 */
#include "report/report.h"

#include "report/criteria.h"
#include "report/scoring.h"

namespace voruvezirud {

namespace {

constexpr ReportPiece text(const char* fixed) {
  return {PieceKind::kText, fixed, 0, true};
}
constexpr ReportPiece word(PieceKind kind) { return {kind, nullptr, 0, true}; }
constexpr ReportPiece criterion(std::size_t k) {
  return {PieceKind::kCriterion, nullptr, k, true};
}
constexpr ReportPiece answer(std::size_t k) {
  return {PieceKind::kAnswer, nullptr, k, true};
}

}  // namespace

// Criterion 6 ends its line with a tab and the last criterion with an empty
// line; the others end with a line break.
// clang-format off
constexpr ReportLayout kReportLayout = {{
    text("FIRST NAME:  "), word(PieceKind::kFirstName),
    text("\t LAST NAME:  "), word(PieceKind::kLastName),
    text("\tTODAYS DATE:  "), word(PieceKind::kTodaysDate),
    text("\t Clients Date Of Birth:  "), word(PieceKind::kDateOfBirth),
    text("\n\n The following questions  derive from the DSM V \n\n"),
    criterion(0), answer(0), text("\n"),
    criterion(1), answer(1), text("\n"),
    criterion(2), answer(2), text("\n"),
    criterion(3), answer(3), text("\n"),
    criterion(4), answer(4), text("\n"),
    criterion(5), answer(5), text("\t"),
    criterion(6), answer(6), text("\n"),
    criterion(7), answer(7), text("\n"),
    criterion(8), answer(8), text("\n"),
    criterion(9), answer(9), text("\n"),
    criterion(10), answer(10), text("\n\n"),
    text("\n\n Your total Alcohol Disorder score is:  "), word(PieceKind::kTally),
    text("  Out of 11 \n\n"),
    text(kVerdictHeading), word(PieceKind::kVerdictLine), text("\n"),
    text(kReportClosingLine),
}};
// clang-format on

namespace {

// Whether the layout is whole: a table one entry short ends in a piece that
// it does not name, and each criterion needs its form and its answer. (It
// tests no text's address, which a sanitized build cannot know while it
// compiles.)
constexpr bool isWholeLayout(const ReportLayout& layout) {
  std::size_t forms = 0;
  std::size_t answers = 0;
  for (const ReportPiece& piece : layout) {
    if (!piece.named) return false;
    // The post-increment runs only for criterion pieces, so forms is the index the next one must
    // have. A table that starts with criterion(1) compares 1 with 0 and fails.
    if (piece.kind == PieceKind::kCriterion && piece.criterion != forms++) {
      return false;
    }
    if (piece.kind == PieceKind::kAnswer && piece.criterion != answers++) {
      return false;
    }
  }
  // The indexes were checked to run up from 0, so equal counts mean that each criterion stands in
  // the table exactly once.
  return forms == kCriterionCount && answers == kCriterionCount;
}
static_assert(isWholeLayout(kReportLayout),
              "kReportLayout must hold every piece of a report");

}  // namespace

const std::string* recordWord(PieceKind kind, const AssessmentRecord& record) {
  switch (kind) {
    case PieceKind::kTodaysDate:
      return &record.todaysDate;
    case PieceKind::kFirstName:
      return &record.firstName;
    case PieceKind::kLastName:
      return &record.lastName;
    case PieceKind::kDateOfBirth:
      return &record.dateOfBirth;
    default:
      return nullptr;
  }
}

// Casting the const away is sound because the record passed in is itself not const.
std::string* recordWord(PieceKind kind, AssessmentRecord& record) {
  return const_cast<std::string*>(
      recordWord(kind, static_cast<const AssessmentRecord&>(record)));
}

ReportPieces::ReportPieces(const AssessmentRecord& record)
    : tally_(std::to_string(record.yesTally)) {
  // Each entry below adds exactly one view, so the vector never grows past this.
  views_.reserve(kReportLayout.size());
  for (const ReportPiece& piece : kReportLayout) {
    switch (piece.kind) {
      case PieceKind::kText:
        views_.emplace_back(piece.text);
        break;
      case PieceKind::kTodaysDate:
      case PieceKind::kFirstName:
      case PieceKind::kLastName:
      case PieceKind::kDateOfBirth:
        // Dereferenced without a null test, so every kind in these labels needs its own case in
        // recordWord.
        views_.emplace_back(*recordWord(piece.kind, record));
        break;
      case PieceKind::kCriterion:
        views_.emplace_back(kCriteria[piece.criterion].reportForm);
        break;
      case PieceKind::kAnswer:
        // One character with no terminator after it, so the length is given.
        views_.emplace_back(&record.answers[piece.criterion], 1);
        break;
      case PieceKind::kTally:
        // Views the member string, not a temporary. A copied object's views would still point into
        // the first one's tally_, hence the deleted copy.
        views_.emplace_back(tally_);
        break;
      case PieceKind::kVerdictLine: {
        const char* line = verdictFor(record.yesTally);
        // A string_view must not be built from a null pointer; an empty one adds no bytes and
        // keeps one view per piece.
        views_.emplace_back(line != nullptr ? line : "");
        break;
      }
    }
  }
}

std::size_t ReportPieces::size() const {
  std::size_t total = 0;
  for (std::string_view view : views_) total += view.size();
  return total;
}

std::string composeReport(const AssessmentRecord& record) {
  const ReportPieces pieces(record);
  std::string report;
  // Sized up front, so the appends need no reallocation.
  report.reserve(pieces.size());
  for (std::string_view view : pieces.views()) report += view;
  return report;
}

}  // namespace voruvezirud
