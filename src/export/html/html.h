// The HTML page: one self-contained file with the counts of a report file
// and each client's course. The page's parts are in the units beside this
// one: its text helpers (page_text.h), its model of the clients' histories
// (history.h), its charts (chart.h) and its sections (sections.h), which
// also hold the page's Content-Security-Policy.
#ifndef VORUVEZIRUD_EXPORT_HTML_HTML_H_
#define VORUVEZIRUD_EXPORT_HTML_HTML_H_

#include <memory>

#include "export/base/format.h"

namespace voruvezirud {

// The page of the reports, counted from output.page.
std::unique_ptr<ExportFormat> makeHtmlFormat(const StreamOutput& output);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_HTML_H_
