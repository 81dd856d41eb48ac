// The page's sections, written at the end from the clients' histories.
#ifndef VORUVEZIRUD_EXPORT_HTML_SECTIONS_H_
#define VORUVEZIRUD_EXPORT_HTML_SECTIONS_H_

#include <string>

#include "export/format.h"
#include "export/html/history.h"
#include "export/html/page_text.h"

namespace voruvezirud {

// Writes the whole page: its head, the file's counts, the problems (the
// table rows that `problems` holds, freed once written), the incomplete
// interviews, the list of clients and a section per client.
void writePage(Page& page, const History& history, const ExportSummary& summary,
               std::string& problems);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_SECTIONS_H_
