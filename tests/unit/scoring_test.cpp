#include "report/scoring.h"

#include <gtest/gtest.h>

#include <string>

namespace voruvezirud {
namespace {

const std::string kNoDisorder = "\n\n \t\t no Disorder Diagnosied";
const std::string kMild =
    "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity";
const std::string kModerate =
    "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity";
const std::string kSevere =
    "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity";

TEST(VerdictTable, EveryPossibleTallyHasItsBand) {
  const std::string expected[] = {kNoDisorder, kNoDisorder, kMild,   kMild,
                                  kModerate,   kModerate,   kSevere, kSevere,
                                  kSevere,     kSevere,     kSevere, kSevere};
  for (int tally = 0; tally <= 11; ++tally) {
    const char* line = verdictFor(tally);
    ASSERT_NE(line, nullptr) << "tally " << tally;
    EXPECT_EQ(line, expected[tally]) << "tally " << tally;
  }
}

TEST(VerdictTable, TalliesOutsideTheBandsHaveNoVerdict) {
  EXPECT_EQ(verdictFor(-1), nullptr);
  EXPECT_EQ(verdictFor(12), nullptr);
}

// The severity and codes are read back from reports as data: they must be the
// ones that the verdict line itself shows.
TEST(VerdictTable, CodesAreTheOnesTheLineShows) {
  const std::string expected[][3] = {{"none", "", ""},
                                     {"mild", "305.00", "F10.10"},
                                     {"moderate", "303.90", "F10.20"},
                                     {"severe", "303.90", "F10.20"}};
  for (std::size_t i = 0; i < kVerdictTable.size(); ++i) {
    const SeverityBand& band = kVerdictTable[i];
    const std::string line = band.verdictLine;
    EXPECT_EQ(band.severity, expected[i][0]);
    EXPECT_EQ(band.dsm5Code, expected[i][1]);
    EXPECT_EQ(band.icd10cmCode, expected[i][2]);
    if (!expected[i][1].empty()) {
      EXPECT_NE(line.find(" - " + expected[i][1] + " / "), std::string::npos);
      EXPECT_NE(line.find("(" + expected[i][2] + ")"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace voruvezirud
