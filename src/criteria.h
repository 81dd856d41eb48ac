// The eleven criteria of the questionnaire and the questioning phase.
#ifndef VORUVEZIRUD_CRITERIA_H_
#define VORUVEZIRUD_CRITERIA_H_

#include <array>
#include <istream>
#include <ostream>
#include <string>

#include "assessment_record.h"

namespace voruvezirud {

struct CriterionEntry {
  // What the console shows when the criterion is put to the user.
  const char* consoleForm;
  // What the report writes immediately before the answer character.
  const char* reportForm;
};

using CriteriaCatalogue = std::array<CriterionEntry, kCriterionCount>;

// Criterion 1 first.
extern const CriteriaCatalogue kCriteria;

// Criterion k's text (0 for criterion 1) as a plain sentence: its report form
// without the number, the answer label and the layout's tabs and spaces, with
// a line break before each of its lettered parts.
const std::string& criterionText(std::size_t k);

// Puts criteria 1 to 11 to the user in order and stores one answer
// character for each. Returns how many answers the input supplied.
std::size_t askCriteria(std::istream& in, std::ostream& out,
                        AssessmentRecord& record);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_CRITERIA_H_
