#include "scoring.h"

#include <gtest/gtest.h>

#include <string>

namespace voruvezirud {
namespace {

// These lines are compared byte for byte, so tabs, spacing and letter case count, such as the
// small v in the mild line.
const std::string kNoDisorder = "\n\n \t\t no Disorder Diagnosied";
const std::string kMild =
    "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity";
const std::string kModerate =
    "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity";
const std::string kSevere =
    "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity";

TEST(VerdictTable, EveryPossibleTallyHasItsBand) {
  // The index is the tally: 2 and 3 are mild, 6 to 11 severe.
  const std::string expected[] = {kNoDisorder, kNoDisorder, kMild,   kMild,
                                  kModerate,   kModerate,   kSevere, kSevere,
                                  kSevere,     kSevere,     kSevere, kSevere};
  for (int tally = 0; tally <= 11; ++tally) {
    const char* line = verdictFor(tally);
    // Stops here on null, because comparing a null pointer with a std::string is undefined.
    ASSERT_NE(line, nullptr) << "tally " << tally;
    EXPECT_EQ(line, expected[tally]) << "tally " << tally;
  }
}

TEST(VerdictTable, TalliesOutsideTheBandsHaveNoVerdict) {
  EXPECT_EQ(verdictFor(-1), nullptr);
  EXPECT_EQ(verdictFor(12), nullptr);
}

}  // namespace
}  // namespace voruvezirud
