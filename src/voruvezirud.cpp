// One run of the questionnaire: intake, questioning, scoring, the report,
// and the closing pause.
#include <iostream>
#include <locale>
#include <string>

#ifndef _WIN32
#include <csignal>
#endif

#include "append_file.h"
#include "assessment_record.h"
#include "criteria.h"
#include "read_word.h"
#include "report.h"
#include "scoring.h"

namespace voruvezirud {
namespace {

const char* const kReportPath = "etohdsmv.txt";

// Shows the prompt, then takes the next whitespace-free word as typed.
void askWord(std::istream& in, std::ostream& out, const char* prompt,
             std::string& field) {
  out << prompt;
  out.flush();
  readWord(in, field);
}

void takeIntake(std::istream& in, std::ostream& out, AssessmentRecord& record) {
  out << "The following questions  derive from the DSM V";
  askWord(in, out, " \n Please enter TODAYS DATE  DD/MM/YYYY \n",
          record.todaysDate);
  askWord(in, out, "please enter client FIRST NAME \n", record.firstName);
  askWord(in, out, "please enter client LAST NAME \n", record.lastName);
  askWord(in, out, "\n Please enter the clients Date Of Birth DD/MM/YYYY \n",
          record.dateOfBirth);
}

// Saves the report; when that fails, says why and shows the report on the
// error stream so that the answers can still be copied from the screen.
bool saveReport(const AssessmentRecord& record, std::ostream& err) {
  const ReportPieces report(record);
  const SaveOutcome outcome = appendWhole(kReportPath, report.views());
  if (outcome.saved) return true;
  err << "voruvezirud: could not save the report to " << kReportPath << ": "
      << outcome.reason << "\n";
  for (std::string_view piece : report.views()) err << piece;
  err << "\n";
  err.flush();
  return false;
}

// The line break left after the last answer is one of the two characters.
void closingPause(std::istream& in, std::ostream& out) {
  out << "\n\n\nPlease press ENTER twice to exit...\n\n";
  out.flush();
  // Taken one at a time: a bulk skip would wait for a third character.
  for (int taken = 0; taken < 2; ++taken) {
    if (in.get() == std::char_traits<char>::eof()) break;
  }
}

int runAssessment(std::istream& in, std::ostream& out, std::ostream& err) {
  AssessmentRecord record;
  takeIntake(in, out, record);
  askCriteria(in, out, record);
  scoreAnswers(record, out);
  const bool saved = saveReport(record, err);
  closingPause(in, out);
  return saved ? 0 : 1;
}

}  // namespace
}  // namespace voruvezirud

int main() {
#ifndef _WIN32
  // A reader that leaves the console early must not stop the report from
  // being saved.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // Buffered reads keep huge words fast; every prompt is flushed explicitly.
  std::ios::sync_with_stdio(false);
  std::cin.imbue(std::locale::classic());
  return voruvezirud::runAssessment(std::cin, std::cout, std::cerr);
}
