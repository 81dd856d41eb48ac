// Turns the answers into the yes-tally, the no-notices and the verdict.
#ifndef VORUVEZIRUD_SCORING_H_
#define VORUVEZIRUD_SCORING_H_

#include <array>
#include <ostream>
#include <string>

#include "assessment_record.h"

namespace voruvezirud {

// A closed range of tallies and the verdict line that goes with it.
struct SeverityBand {
  int lowest;
  int highest;
  const char* verdictLine;
};

using VerdictTable = std::array<SeverityBand, 4>;

// Tested in order; the console and the report both choose from it.
extern const VerdictTable kVerdictTable;

// Written on the console for each criterion answered 'n', criterion 1 first.
extern const std::array<const char*, kCriterionCount> kNoNotices;

// The verdict line of the first band that holds the tally, or nullptr.
const char* verdictFor(int tally);

// The verdict heading and the tally's verdict line with its line break, as
// both the console and the report show them.
std::string verdictText(int tally);

// Counts the answers into the record and writes the notices, the verdict
// heading and the verdict line.
void scoreAnswers(AssessmentRecord& record, std::ostream& out);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_SCORING_H_
