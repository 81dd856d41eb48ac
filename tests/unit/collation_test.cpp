// The order of names: the default Unicode collation's letters first, then
// diacritics, then case, then bytes.
#include "export/html/collation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voruvezirud {
namespace {

TEST(Collation, OrdersAsAListOfNames) {
  // Each list in the order a reader expects.
  const std::vector<std::vector<std::string>> lists = {
      // Diacritics and strokes beside their base letters.
      {"Odegaard",
       // A hex escape ends where its literal does, not at the next letter.
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one name
       "\xc3\x98"
       "degaard",
       "Olsen",
       "\xc3\x96"
       "zt\xc3\xbcrk",
       "Zimmer"},
      {"Muller", "M\xc3\xbcller", "Mullerova", "Myers"},
      // Case decides only between words that are otherwise the same, lower
      // case first, letter by letter; spaces weigh nothing until the bytes.
      {"de Vries", "deVries", "Devries", "De Vries", "DEVRIES", "Dewar"},
      // A decomposed letter sorts as the composed one, beside it.
      {"Zoe", "Zo\xc3\xab",
       "Zoe\xcc\x88"
       "a",
       "Zoey"},
      // Digits before letters; other scripts after Latin.
      {"1st", "Anna", "\xce\x91\xce\xbd\xce\xbd\xce\xb1",
       "\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0"},
  };
  for (const std::vector<std::string>& list : lists) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      for (std::size_t j = 0; j < list.size(); ++j) {
        const int want = i < j ? -1 : i > j ? 1 : 0;
        EXPECT_EQ(collate(list[i], list[j]), want)
            << list[i] << " vs " << list[j];
      }
    }
  }
}

TEST(Collation, LettersAloneIgnoreDiacriticsCaseAndPunctuation) {
  EXPECT_EQ(collateLetters("\xc3\x96ZT\xc3\x9cRK", "ozturk"), 0);
  EXPECT_EQ(collateLetters("de Vries", "DeVries"), 0);
  // A direction control or a control character weighs nothing at all; the
  // full order still tells the two apart by their bytes.
  EXPECT_EQ(collateLetters("Anna\xe2\x80\xae", "Anna"), 0);
  EXPECT_EQ(collate("Anna", "Anna\xe2\x80\xae"), -1);
  EXPECT_LT(collateLetters("Anna", "Anne"), 0);
}

TEST(Collation, BytesThatAreNotUtf8SortAsReplacementCharacters) {
  // One U+FFFD per byte sequence that cannot go on, as Unicode recommends:
  // cut short, overlong, a surrogate, a byte that starts nothing. The bytes
  // still break the tie.
  struct Case {
    std::string bad;
    int replacements;
  };
  const Case cases[] = {{"a\xc3", 1},
                        {"a\xc0\xaf", 2},
                        {"a\xed\xa0\x80", 3},
                        {"a\xff", 1},
                        {"a\xe2\x82", 1}};
  for (const Case& c : cases) {
    std::string replaced = "a";
    for (int k = 0; k < c.replacements; ++k) replaced += "\xef\xbf\xbd";
    EXPECT_EQ(collateLetters(c.bad, replaced), 0) << c.bad;
    EXPECT_NE(collate(c.bad, replaced), 0) << c.bad;
  }
}

}  // namespace
}  // namespace voruvezirud
