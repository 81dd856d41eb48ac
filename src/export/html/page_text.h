// The page's text helpers: a typed word escaped for HTML, its named
// characters boxed, its direction controls balanced and isolated from the
// page's own words. The page is written through page_writer.h, which
// calls them.
#ifndef VORUVEZIRUD_EXPORT_HTML_PAGE_TEXT_H_
#define VORUVEZIRUD_EXPORT_HTML_PAGE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace voruvezirud {

// Appends a typed text for a quoted attribute value or a text without
// markup: the five characters that HTML gives a meaning escaped, each
// control character named as \xHH like the other formats name it (C1
// controls, which HTML does not allow either, by their value), each
// noncharacter as \uHHHH or \UHHHHHHHH, and the line and paragraph
// separators as \u2028 and \u2029, which would end the text's direction.
void appendHtmlText(std::string& out, std::string_view text);

// Appends a byte, the five that HTML gives a meaning escaped.
void appendEscaped(std::string& out, char c);

// Where a word holds a byte that was not valid in its encoding, named \xHH
// by the decoder: the offsets of those names, in order.
using StrayBytes = std::vector<std::uint32_t>;

// Appends a typed word for the page's text: in a <bdi>, so that its letters'
// direction cannot reach the page's own words around it, with its direction
// controls balanced, and each named character of appendHtmlText(), and each
// stray byte's name, in an <abbr> whose style and title tell it from the
// same text typed.
void appendHtmlWord(std::string& out, std::string_view word,
                    const StrayBytes& stray = {});

// Appends a typed word where no markup can go (an SVG's or the document's
// title): as appendHtmlText(), between U+2068 FIRST STRONG ISOLATE and
// U+2069 POP DIRECTIONAL ISOLATE, its own direction controls balanced.
void appendIsolatedText(std::string& out, std::string_view word);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_PAGE_TEXT_H_
