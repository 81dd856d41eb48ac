// Orders words as a reader expects them in a list of names: by the Unicode
// Collation Algorithm's default table, so that letters with diacritics stand
// beside their base letters ("Öztürk" among the O's), case decides only
// between words that are otherwise the same, and the order is the same on
// every platform. The table is made at build time from Unicode's allkeys.txt.
#ifndef VORUVEZIRUD_EXPORT_HTML_COLLATION_H_
#define VORUVEZIRUD_EXPORT_HTML_COLLATION_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace voruvezirud {

// One collation element of the table: its weights at the three levels
// (base letter, diacritic, case), and whether it is a variable one (spaces,
// punctuation, symbols), which the order passes over.
struct CollationElement {
  std::uint16_t primary;
  std::uint16_t secondary;
  std::uint8_t tertiary;
  bool variable;
};

// A character's run of elements in the table's array of elements.
struct CollationEntry {
  char32_t code;
  std::uint32_t first;
  std::uint8_t count;
};

// -1, 0 or 1 as the UTF-8 text a sorts before, with or after b: letters
// first, then their diacritics, then their case, and the bytes last, so that
// only equal texts compare equal. A byte that is not UTF-8 sorts as U+FFFD.
int collate(std::string_view a, std::string_view b);

// -1, 0 or 1 by the letters alone, without their diacritics and case: the
// first level of collate(), for orders of several words, where a word's
// letters go before the diacritics and case of the words before it.
int collateLetters(std::string_view a, std::string_view b);

// Appends the letters' weights of a text (the first level of the
// collation, without zeros) to `key`, at most `most` of them: two texts'
// weights compare in order as collateLetters() compares the texts, so that
// a long sort reads each text once. Returns false when the text had more.
bool appendLetterWeights(std::vector<std::uint32_t>& key, std::string_view text,
                         std::size_t most);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_COLLATION_H_
