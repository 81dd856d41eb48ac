// The page's charts, inline SVG: the reports per severity as bars, and a
// client's course of scores over the severity bands.
#ifndef VORUVEZIRUD_EXPORT_HTML_CHART_H_
#define VORUVEZIRUD_EXPORT_HTML_CHART_H_

#include <cstdint>
#include <string>
#include <vector>

#include "export/base/format.h"
#include "export/html/history.h"
#include "export/html/page_writer.h"

namespace voruvezirud {

// Horizontal bars of the reports per severity, with one for the reports
// without a valid verdict and one for the incomplete ones.
void writeSeverityBars(Page& page, const ExportSummary& summary,
                       std::uint64_t noVerdict);

// A client's chart of the complete plausibly dated assessments `all` (in
// date order) up to the page's date, in a <figure> whose caption names the
// incomplete ones and those of implausible dates that it leaves out; its
// title's id is the client's anchor's.
void writeCourseChart(Page& page, const History& history, const Client& client,
                      const std::vector<const Assessment*>& all,
                      const std::vector<const Assessment*>& leftOut,
                      const std::vector<const Assessment*>& implausible);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_CHART_H_
