// One assessment at the console: intake, questioning, scoring, the report,
// and the closing pause, each phase on the streams it is given.
#ifndef VORUVEZIRUD_QUESTIONNAIRE_INTERVIEW_H_
#define VORUVEZIRUD_QUESTIONNAIRE_INTERVIEW_H_

#include <cstddef>
#include <istream>
#include <ostream>

#include "report/assessment_record.h"

namespace voruvezirud {

// Puts criteria 1 to 11 to the user in order and stores one answer
// character for each. Returns how many answers the input supplied.
std::size_t askCriteria(std::istream& in, std::ostream& out,
                        AssessmentRecord& record);

// Counts the answers into the record and writes the notices, the verdict
// heading and the verdict line.
void scoreAnswers(AssessmentRecord& record, std::ostream& out);

// Runs the whole assessment and saves its report to the report file in the
// current folder. 0: saved and complete; 1: not saved, whatever else; 2:
// saved, but the input ended before the last answer, or nothing was typed
// and nothing saved.
int runAssessment(std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_QUESTIONNAIRE_INTERVIEW_H_
