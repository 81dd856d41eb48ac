// The names' match forms, by which the page finds possible duplicates.
#include "export/html/match.h"

#include <gtest/gtest.h>

#include <utility>

namespace voruvezirud {
namespace {

// Names that differ only in case, composition or invisible characters
// match; any other difference, a stray byte too, keeps them apart.
TEST(NameMatch, CaseCompositionAndInvisibleCharactersAside) {
  const std::pair<const char*, const char*> same[] = {
      {"berg", "BERG"},
      {"Anna", "An\xc2\xadna"},       // soft hyphen
      {"Anna", "An\xe2\x80\x8bna"},   // zero-width space
      {"Anna", "Anna\xe2\x80\xae"},   // right-to-left override
      {"Zo\xc3\xab", "Zoe\xcc\x88"},  // precomposed and combining
      {"Stra\xc3\x9f"
       "e",
       "STRASSE"},                                 // full case folding
      {"\xe2\x84\xab", "\xc3\xa5"},                // angstrom sign and a ring
      {"a\xcc\x81\xcc\xa3", "a\xcc\xa3\xcc\x81"},  // marks in order
      {"\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},  // Hangul
  };
  for (const auto& [a, b] : same) {
    EXPECT_EQ(matchForm(a), matchForm(b)) << a << " " << b;
  }
  const std::pair<const char*, const char*> apart[] = {
      {"Anna", "Ana"},
      {"Zoe", "Zo\xc3\xab"},
      {"\xff", "\xfe"},
      {"\xff", "\xef\xbf\xbd"},
      {"02/05/1980", "02/05/1981"}};
  for (const auto& [a, b] : apart) {
    EXPECT_NE(matchForm(a), matchForm(b)) << a << " " << b;
  }
}

// Names that one person may be typed as match at the collation's base
// letters: case, diacritics, punctuation and spaces aside. Any other letter,
// a stray byte too, keeps them apart, and so do names of punctuation alone.
TEST(NameMatch, FoldedNamesMatchAtTheBaseLetters) {
  const std::pair<const char*, const char*> same[] = {
      {"M\xc3\xbcller", "Muller"},
      {"J\xc3\xb8rgen", "Jorgen"},
      {"O'Connor", "OConnor"},
      {"O\xe2\x80\x99"
       "Connor",
       "OConnor"},  // a typographic apostrophe
      {"Smith-Jones", "SmithJones"},
      {"van der Berg", "VANDERBERG"},
      {"Zo\xc3\xab", "Zoe\xcc\x88"},
      {"Stra\xc3\x9f"
       "e",
       "Strasse"},
      {"An\xc2\xadna", "Anna"},                                  // soft hyphen
      {"\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},  // Hangul
  };
  for (const auto& [a, b] : same) {
    EXPECT_EQ(foldedName(a), foldedName(b)) << a << " " << b;
  }
  const std::pair<const char*, const char*> apart[] = {
      {"Anna", "Ana"},
      {"Jon", "John"},
      {"M\xc3\xbcller", "Mueller"},
      {"Jo\xff"
       "e",
       "Joe"},
      {"\xff", "\xfe"},
      {"-", "."},
  };
  for (const auto& [a, b] : apart) {
    EXPECT_NE(foldedName(a), foldedName(b)) << a << " " << b;
  }
  EXPECT_EQ(swappedDayAndMonth("03/04/1970"), "04/03/1970");
  EXPECT_EQ(swappedDayAndMonth("3/4/1970"), "");
}

}  // namespace
}  // namespace voruvezirud
