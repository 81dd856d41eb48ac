// The HTML page: one self-contained file with the counts of a report file
// and each client's course. makeHtmlFormat() is declared with the other
// formats in format.h; this header holds the pieces of it that are worth
// checking on their own.
#ifndef VORUVEZIRUD_EXPORT_HTML_HTML_H_
#define VORUVEZIRUD_EXPORT_HTML_HTML_H_

#include <string>
#include <string_view>

namespace voruvezirud {

// The page's Content-Security-Policy: inline styles and nothing else, so a
// typed word that slipped through the escaping could still run nothing and
// fetch nothing.
inline constexpr char kHtmlPolicy[] =
    "default-src 'none'; style-src 'unsafe-inline'";

// Appends a typed text for a quoted attribute value or a text without
// markup: the five characters that HTML gives a meaning escaped, each
// control character named as \xHH like the other formats name it (C1
// controls, which HTML does not allow either, by their value), each
// noncharacter as \uHHHH or \UHHHHHHHH, and the line and paragraph
// separators as \u2028 and \u2029, which would end the text's direction.
void appendHtmlText(std::string& out, std::string_view text);

// Appends a typed word for the page's text: in a <bdi>, so that its letters'
// direction cannot reach the page's own words around it, with its direction
// controls balanced, and each named character of appendHtmlText() in an
// <abbr> whose style and title tell it from the same text typed.
void appendHtmlWord(std::string& out, std::string_view word);

// Appends a typed word where no markup can go (an SVG's or the document's
// title): as appendHtmlText(), between U+2068 FIRST STRONG ISOLATE and
// U+2069 POP DIRECTIONAL ISOLATE, its own direction controls balanced.
void appendIsolatedText(std::string& out, std::string_view word);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_HTML_H_
