// The HTML page: one self-contained file with the counts of a report file
// and each client's course (html.cpp names the units of its parts).
#ifndef VORUVEZIRUD_EXPORT_HTML_HTML_H_
#define VORUVEZIRUD_EXPORT_HTML_HTML_H_

#include <memory>

#include "export/base/format.h"

namespace voruvezirud {

// The page of the reports, counted from output.page.
std::unique_ptr<ExportFormat> makeHtmlFormat(const StreamOutput& output);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_HTML_H_
