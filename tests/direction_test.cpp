// The direction of typed text: which characters run right to left by
// Unicode's data, and the balance of a text's direction controls.
#include "platform/direction.h"

#include <gtest/gtest.h>

#include <string>

namespace voruvezirud {
namespace {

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

}  // namespace
}  // namespace voruvezirud
