#include "export/base/report_fields.h"

#include "platform/sha256.h"

namespace voruvezirud {

ReportDigest clientDigest(const ReadReport& report) {
  return sha256(report.clientIdentity);
}

}  // namespace voruvezirud
