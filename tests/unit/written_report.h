// Reports for the formats' tests, made as the exporter gets them: written by
// the questionnaire's writer and read back by the reader, so that every field
// the reader fills is there, as it is in a real export.
#ifndef VORUVEZIRUD_TESTS_WRITTEN_REPORT_H_
#define VORUVEZIRUD_TESTS_WRITTEN_REPORT_H_

#include <cstdint>

#include "report/assessment_record.h"
#include "report/report_reader.h"

namespace voruvezirud {

// The record's report, written and read back in UTF-8, numbered `number`;
// the digest is digest(its bytes) when a digest function is given. The
// record's yesTally is the score the report states, whatever its answers.
ReadReport writtenAndRead(const AssessmentRecord& record,
                          std::uint64_t number = 1,
                          DigestFunction digest = nullptr);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_WRITTEN_REPORT_H_
