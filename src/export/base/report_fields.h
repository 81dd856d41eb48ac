// What a report's fields mean beyond their text, for every format that
// identifies clients or counts answers: the client's identity digest and
// the count of answered criteria.
#ifndef VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_
#define VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_

#include <cstddef>

#include "report/report_reader.h"

namespace voruvezirud {

// How many criteria the report has an answer to; fewer than all of them
// make an incomplete interview, whose yes-tally is no score.
std::size_t answeredCriteria(const AssessmentRecord& record);

// The digest of a client's identity as the file holds it (the report's
// clientIdentity).
ReportDigest clientDigest(const ReadReport& report);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_
