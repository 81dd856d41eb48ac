#include "report/scoring.h"

namespace voruvezirud {

const VerdictTable kVerdictTable = {{
    {0, 1, "\n\n \t\t no Disorder Diagnosied", "none", "", ""},
    {2, 3, "\t  DSM v - 305.00 / ICD-10-CM (F10.10)    Mild Severity", "mild",
     "305.00", "F10.10"},
    {4, 5, "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Moderate Severity",
     "moderate", "303.90", "F10.20"},
    {6, 11, "\t  DSM V - 303.90 / ICD-10-CM (F10.20)    Severe Severity",
     "severe", "303.90", "F10.20"},
}};

const std::array<const char*, kCriterionCount> kNoNotices = {
    "\n\n you selected No for Q: 1.. \t\t",
    " \n\n you selected No for Q2... \t\t",
    "\n\n yyou selected No for Q3... \t\t",
    "\n\n you selected No for Q4... \t\t",
    "\n\n you selected No for Q5... \t\t",
    "\n\n you selected No for Q6... \t\t",
    "\n\n you selected No for Q7... \t\t",
    "\n\n you selected No for Q8... \t\t",
    "\n\n you selected No for Q9... \t\t",
    "\n\n you selected No for Q10... \t\t",
    "\n\n you selected No for Q11... \t\t",
};

const SeverityBand* bandFor(int tally) {
  for (const SeverityBand& band : kVerdictTable) {
    if (band.lowest <= tally && tally <= band.highest) return &band;
  }
  return nullptr;
}

std::size_t bandIndex(const SeverityBand& band) {
  return static_cast<std::size_t>(&band - kVerdictTable.data());
}

int bandNumber(const SeverityBand* band) {
  return band == nullptr ? -1 : static_cast<int>(bandIndex(*band));
}

const char* verdictFor(int tally) {
  const SeverityBand* band = bandFor(tally);
  return band != nullptr ? band->verdictLine : nullptr;
}

std::string verdictText(int tally) {
  std::string text = kVerdictHeading;
  if (const char* line = verdictFor(tally)) text += line;
  text += "\n";
  return text;
}

}  // namespace voruvezirud
