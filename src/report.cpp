#include "report.h"

#include "criteria.h"
#include "scoring.h"

namespace voruvezirud {

const char* const kReportClosingLine =
    " End of assessment report (DSM V alcohol use disorder screening)";

namespace {

// The fixed texts of a report come to under this many bytes; reserving it
// with the typed words keeps a report with huge words from being copied
// while it grows.
constexpr std::size_t kFixedTextAllowance = 4096;

// What follows each answer: criterion 6 ends its line with a tab and the
// last criterion with an empty line.
const char* answerEnd(std::size_t k) {
  if (k == 5) return "\t";
  if (k == kCriterionCount - 1) return "\n\n";
  return "\n";
}

}  // namespace

std::string composeReport(const AssessmentRecord& record) {
  std::string report;
  report.reserve(record.firstName.size() + record.lastName.size() +
                 record.todaysDate.size() + record.dateOfBirth.size() +
                 kFixedTextAllowance);
  report += "FIRST NAME:  ";
  report += record.firstName;
  report += "\t LAST NAME:  ";
  report += record.lastName;
  report += "\t";
  report += "TODAYS DATE:  ";
  report += record.todaysDate;
  report += "\t Clients Date Of Birth:  ";
  report += record.dateOfBirth;
  report += "\n";
  report += "\n The following questions  derive from the DSM V \n\n";
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    report += kCriteria[k].reportForm;
    report += record.answers[k];
    report += answerEnd(k);
  }
  report += "\n\n Your total Alcohol Disorder score is:  ";
  report += std::to_string(record.yesTally);
  report += "  Out of 11 \n\n";
  report += verdictText(record.yesTally);
  report += kReportClosingLine;
  return report;
}

}  // namespace voruvezirud
