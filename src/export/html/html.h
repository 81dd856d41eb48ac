// The HTML page: one self-contained file with the counts of a report file
// and each client's course. makeHtmlFormat() is declared with the other
// formats in format.h; the page's parts are in the units beside this one:
// its text helpers (page_text.h), its model of the clients' histories
// (history.h), its charts (chart.h) and its sections (sections.h).
#ifndef VORUVEZIRUD_EXPORT_HTML_HTML_H_
#define VORUVEZIRUD_EXPORT_HTML_HTML_H_

namespace voruvezirud {

// The page's Content-Security-Policy: inline styles and nothing else, so a
// typed word that slipped through the escaping could still run nothing and
// fetch nothing.
inline constexpr char kHtmlPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'";

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_HTML_H_
