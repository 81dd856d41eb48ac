// The direction of typed text: which characters run right to left by
// Unicode's data, the balance of a text's direction controls, and the
// isolation of a word that could move or reverse the text beside it.
#include "platform/direction.h"

#include <gtest/gtest.h>

#include <string>

namespace voruvezirud {
namespace {

constexpr char kFsi[] = "\xE2\x81\xA8";
constexpr char kPdi[] = "\xE2\x81\xA9";
constexpr char kPdf[] = "\xE2\x80\xAC";
constexpr char kRlo[] = "\xE2\x80\xAE";
constexpr char kRli[] = "\xE2\x81\xA7";

TEST(Direction, RightToLeftByUnicodesClasses) {
  const struct {
    char32_t code;
    bool rightToLeft;
  } cases[] = {
      {U'A', false},
      {U'\u00E9', false},
      {U'\u674E', false},
      {U'\u05D0', true},   // Hebrew alef (R)
      {U'\u05B0', false},  // a Hebrew point, a mark of no direction (NSM)
      {U'\u0627', true},   // Arabic alef (AL)
      {U'\u0660', true},   // Arabic-Indic digit zero (AN)
      {U'\u06F0', false},  // an extended Arabic-Indic digit: European (EN)
      {U'\u200F', true},
      {U'\u061C', true},
      {U'\u200E', false},
      // Not assigned yet, but in a block of right-to-left scripts.
      {U'\u05FF', true},
      {U'\U0001EEFF', true},
      {U'\U00010800', true},  // Cypriot, past the first plane
      {U'\U0010FFFF', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRightToLeft(c.code), c.rightToLeft)
        << std::hex << static_cast<unsigned long>(c.code);
  }
}

TEST(Direction, ClosesWhatAWordLeavesOpen) {
  const std::string rlo = kRlo, pdf = kPdf, rli = kRli, pdi = kPdi,
                    lre = "\xE2\x80\xAA";
  const struct {
    std::string text;
    std::string closers;
  } cases[] = {
      {"Anna", ""},
      {"Ann" + rlo + "a", pdf},
      {rlo + "x" + pdf, ""},
      {lre + rli + "x", pdi + pdf},
      // A PDI closes its isolate and the embeddings opened within it.
      {rli + rlo + "x" + pdi, ""},
      // A PDF or PDI with nothing open closes nothing.
      {pdf + pdi + rlo, pdf},
      {rlo + rlo + rlo, pdf + pdf + pdf},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directionClosers(c.text), c.closers) << c.text;
  }
}

// A word is isolated where it holds a right-to-left character or a
// direction control, and only there; inside, its own controls are balanced,
// so that none of them ends the isolate early or reaches past its end.
TEST(Direction, IsolatesTheWordsThatCouldMoveTheirNeighbours) {
  const std::string fsi = kFsi, pdi = kPdi, pdf = kPdf, rlo = kRlo, rli = kRli;
  const struct {
    std::string typed;
    std::string shown;
  } cases[] = {
      {"Anna", "Anna"},
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
      {"\xE6\x9D\x8E", "\xE6\x9D\x8E"},
      {"", ""},
      {"\xD7\x9B\xD7\x94\xD7\x9F", fsi + "\xD7\x9B\xD7\x94\xD7\x9F" + pdi},
      {"Anna\xE2\x80\x8F", fsi + "Anna\xE2\x80\x8F" + pdi},  // U+200F
      {"Berg\xD8\x9C", fsi + "Berg\xD8\x9C" + pdi},          // U+061C
      {"\xE2\x80\x8E", fsi + "\xE2\x80\x8E" + pdi},          // U+200E
      {"\xD9\xA1\xD9\xA2", fsi + "\xD9\xA1\xD9\xA2" + pdi},  // Arabic digits
      {"Kim" + rlo, fsi + "Kim" + rlo + pdf + pdi},
      // An end of nothing of the word's own would end the isolate.
      {"\xD7\x90" + pdi + "\xD7\x91" + pdf, fsi + "\xD7\x90\xD7\x91" + pdi},
      // The word's own isolate ends before the one around it.
      {rli + "a", fsi + rli + "a" + pdi + pdi},
      // Bytes that are not UTF-8 stay, whatever comes after them.
      {"\xD7x\xE2\x80", "\xD7x\xE2\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directionIsolated(c.typed), c.shown) << c.typed;
  }
}

}  // namespace
}  // namespace voruvezirud
