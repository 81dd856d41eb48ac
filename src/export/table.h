// The table: one line per report for a person to read, then the counts.
#ifndef VORUVEZIRUD_EXPORT_TABLE_H_
#define VORUVEZIRUD_EXPORT_TABLE_H_

#include <memory>

#include "export/base/format.h"

namespace voruvezirud {

std::unique_ptr<ExportFormat> makeTableFormat(const StreamOutput& output);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_TABLE_H_
