// CSV: one RFC 4180 row per report, under a header that users' scripts
// rely on.
#ifndef VORUVEZIRUD_EXPORT_CSV_H_
#define VORUVEZIRUD_EXPORT_CSV_H_

#include <memory>

#include "export/base/format.h"

namespace voruvezirud {

std::unique_ptr<ExportFormat> makeCsvFormat(const StreamOutput& output);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_CSV_H_
