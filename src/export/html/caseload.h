// The top of the page for a clinic: an index of last names from A to Z, and
// the caseload, one row per client, flagged clients first.
#ifndef VORUVEZIRUD_EXPORT_HTML_CASELOAD_H_
#define VORUVEZIRUD_EXPORT_HTML_CASELOAD_H_

#include "export/html/history.h"
#include "export/html/page_writer.h"

namespace voruvezirud {

// A link per letter from A to Z to the first client section whose last
// name starts with it, and the letters without one as plain text.
void writeIndex(Page& page, const History& history);

// The caseload's section: the flags' rules, then a row per client in the
// history's caseload order.
void writeCaseload(Page& page, const History& history);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_CASELOAD_H_
