// The HTML page: one self-contained file with the counts of a report file
// and each client's course. makeHtmlFormat() is declared with the other
// formats in format.h; this header holds the pieces of it that are worth
// checking on their own.
#ifndef VORUVEZIRUD_EXPORT_HTML_H_
#define VORUVEZIRUD_EXPORT_HTML_H_

#include <string>
#include <string_view>

namespace voruvezirud {

// The page's Content-Security-Policy: inline styles and nothing else, so a
// typed word that slipped through the escaping could still run nothing and
// fetch nothing.
inline constexpr char kHtmlPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'";

// Appends a typed text for an HTML text node or a quoted attribute value:
// the five characters that HTML gives a meaning escaped, and each control
// character named as \xHH like the other formats name it (C1 controls, which
// HTML does not allow either, by their two UTF-8 bytes).
void appendHtmlText(std::string& out, std::string_view text);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_H_
