#include "export/base/report_fields.h"

#include "platform/sha256.h"

namespace voruvezirud {

ReportDigest clientDigest(const ReadReport& report) {
  return sha256(report.clientIdentity);
}

std::size_t answeredCriteria(const AssessmentRecord& record) {
  std::size_t answered = 0;
  for (const char answer : record.answers) answered += answer != kNoAnswer;
  return answered;
}

}  // namespace voruvezirud
