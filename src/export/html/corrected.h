// What the corrections change on the page, beside the corrected words that
// every part of it counts from: the keys that name reports and records, each
// corrected field with its typed value and the line that holds, the voided
// reports struck through, and for a record to check the correct lines that
// would mend it.
#ifndef VORUVEZIRUD_EXPORT_HTML_CORRECTED_H_
#define VORUVEZIRUD_EXPORT_HTML_CORRECTED_H_

#include "export/base/format.h"
#include "export/html/history.h"
#include "export/html/page_writer.h"

namespace voruvezirud {

// The record's key, which a correction of the whole record names.
void writeClientKey(Page& page, const Client& client);

// A report's number and its key, in its row's last cell.
void writeReportCell(Page& page, std::uint64_t number, std::uint64_t key);

// Each corrected field of the client's reports: the value as typed, the
// value that holds, who wrote it, when, why and on which line, and the
// earlier lines that it holds over.
void writeMends(Page& page, const History& history, const Client& client);

// The client's voided reports from the one at `next` that stand before
// `before` in its table, as rows struck through and said to be voided, with
// the line that voids them; `next` moves past them.
void writeVoidedRows(Page& page, const History& history, const Client& client,
                     std::size_t& next, const RowOrder& before);

// The count of voided reports, and those of records with no other report,
// which have no section; nothing when none is voided.
void writeVoidedSummary(Page& page, const History& history,
                        const ExportSummary& summary);

// For a record flagged to check, the correct lines that would mend each of
// its flags, under the anchor ID-mend that its caseload line links to.
void writeMendLines(Page& page, const History& history, const Client& client);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_CORRECTED_H_
