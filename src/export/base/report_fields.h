// What a report's fields mean beyond their text, for every format that
// identifies clients: the client's identity digest.
#ifndef VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_
#define VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_

#include "report/report_reader.h"

namespace voruvezirud {

// The digest of a client's identity as the file holds it (the report's
// clientIdentity).
ReportDigest clientDigest(const ReadReport& report);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_
