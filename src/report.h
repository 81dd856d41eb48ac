// The report of one assessment, as it is appended to the report file.
#ifndef VORUVEZIRUD_REPORT_H_
#define VORUVEZIRUD_REPORT_H_

#include <string>

#include "assessment_record.h"

namespace voruvezirud {

// The last line of every report; the next report follows right after it.
extern const char* const kReportClosingLine;

// The whole report of a scored assessment, with "\n" for every line break.
// It is built in memory so that it can be saved in one piece.
std::string composeReport(const AssessmentRecord& record);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_H_
