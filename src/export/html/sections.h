// The page's sections, written at the end from the clients' histories.
#ifndef VORUVEZIRUD_EXPORT_HTML_SECTIONS_H_
#define VORUVEZIRUD_EXPORT_HTML_SECTIONS_H_

#include <string>

#include "export/base/format.h"
#include "export/html/history.h"
#include "export/html/page_writer.h"

namespace voruvezirud {

// The page's Content-Security-Policy: inline styles and nothing else, so a
// typed word that slipped through the escaping could still run nothing and
// fetch nothing.
inline constexpr char kHtmlPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'";

// Writes the whole page: its head, the file's counts, the problems (the
// table rows that `problems` holds, freed once written), the incomplete
// interviews, the list of clients and a section per client.
void writePage(Page& page, const History& history, const ExportSummary& summary,
               Markup& problems);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_SECTIONS_H_
