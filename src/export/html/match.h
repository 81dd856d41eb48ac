// Whether two clients may be one person typed two ways: their names by
// their base letters (the collation's first level, punctuation passed
// over), and their birth dates, after case folding, canonical normalisation
// and removing the characters that show as nothing (zero-width spaces, soft
// hyphens, direction controls). Made from Unicode's data at build time, as
// the collation table is, so that the match is the same on every platform.
#ifndef VORUVEZIRUD_EXPORT_HTML_MATCH_H_
#define VORUVEZIRUD_EXPORT_HTML_MATCH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "export/html/page_text.h"
#include "platform/code_ranges.h"

namespace voruvezirud {

// A character mapped to a run of characters in the table of targets.
struct CodeMapping {
  char32_t code;
  std::uint16_t first;
  std::uint8_t count;
};

// A character's canonical combining class: 0 for a base character, more
// for a combining mark.
std::uint8_t combiningClass(char32_t code);

// The text as two words that match have it: without default-ignorable
// characters, case folded in full between two canonical decompositions
// (Unicode's canonical caseless match; two texts are canonically equivalent,
// as their NFC forms are equal, when their decompositions are). A byte that
// is not UTF-8, or that the decoder named \xHH at an offset of `stray`,
// stays that byte, so that it matches only itself.
std::u32string matchForm(std::string_view text, const StrayBytes& stray = {});

// The key by which two clients' names may be one person's: the letters'
// weights at the first level of the Unicode Collation Algorithm (base
// letters alone: case and diacritics aside, so that "M\u00fcller" is "Muller"
// and "J\u00f8rgen" "Jorgen"), with punctuation, spaces and symbols passed
// over as its shifted variable weighting does ("O'Connor" is "OConnor",
// "Smith-Jones" "SmithJones"), of the text's matchForm(). A stray byte stays
// a weight of its own, above every letter's. A text of no letters keys as
// its matchForm(), so that two names of punctuation alone do not match.
std::u32string foldedName(std::string_view text, const StrayBytes& stray = {});

// The birth date with its day and month swapped ("04/03/1970" for
// "03/04/1970"), or an empty text when it is not of the form DD/MM/YYYY: the
// typo that makes one person two.
std::string swappedDayAndMonth(const std::string& born);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_MATCH_H_
