// The eleven criteria of the questionnaire, as the console puts them and the
// report writes them.
#ifndef VORUVEZIRUD_REPORT_CRITERIA_H_
#define VORUVEZIRUD_REPORT_CRITERIA_H_

#include <array>
#include <cstddef>
#include <string>

#include "report/assessment_record.h"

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

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_CRITERIA_H_
