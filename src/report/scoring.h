// The verdict table, the no-notices and the verdict text that the console
// and the report share.
#ifndef VORUVEZIRUD_REPORT_SCORING_H_
#define VORUVEZIRUD_REPORT_SCORING_H_

#include <array>
#include <cstddef>
#include <string>

#include "report/assessment_record.h"

namespace voruvezirud {

// A closed range of tallies, the verdict line that goes with it, and the
// same verdict as data: the severity's name and the codes that the line
// shows (empty where it shows none).
struct SeverityBand {
  int lowest;
  int highest;
  const char* verdictLine;
  const char* severity;
  const char* dsm5Code;
  const char* icd10cmCode;
};

using VerdictTable = std::array<SeverityBand, 4>;

// Tested in order; the console and the report both choose from it.
extern const VerdictTable kVerdictTable;

// Written on the console and in the report before the verdict line.
inline constexpr char kVerdictHeading[] = "\n\n The final diagnosis:\n\n";

// Written on the console for each criterion answered 'n', criterion 1 first.
extern const std::array<const char*, kCriterionCount> kNoNotices;

// The first band that holds the tally, or nullptr.
const SeverityBand* bandFor(int tally);

// The band's place in kVerdictTable, for counts kept per band.
std::size_t bandIndex(const SeverityBand& band);

// The band's place in kVerdictTable, or -1 for no band (a tally off the
// scale, a report without a valid verdict line).
int bandNumber(const SeverityBand* band);

// The verdict line of the first band that holds the tally, or nullptr.
const char* verdictFor(int tally);

// The verdict heading and the tally's verdict line with its line break, as
// both the console and the report show them.
std::string verdictText(int tally);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_SCORING_H_
