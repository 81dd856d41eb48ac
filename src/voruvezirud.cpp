// One run of the questionnaire: intake, questioning, scoring, the report,
// and the closing pause.
#include <exception>
#include <iostream>
#include <locale>
#include <string>
#include <string_view>

#include "append_file.h"
#include "assessment_record.h"
#include "criteria.h"
#include "messages.h"
#include "read_word.h"
#include "report.h"
#include "scoring.h"
#include "signals.h"

namespace voruvezirud {
namespace {

// Shows the prompt, then takes the next whitespace-free word as typed.
void askWord(std::istream& in, std::ostream& out, const char* prompt,
             std::string& field) {
  out << prompt;
  out.flush();
  readWord(in, field);
}

// Returns whether the input supplied all four words.
bool takeIntake(std::istream& in, std::ostream& out, AssessmentRecord& record) {
  out << "The following questions  derive from the DSM V";
  askWord(in, out, " \n Please enter TODAYS DATE  DD/MM/YYYY \n",
          record.todaysDate);
  askWord(in, out, "please enter client FIRST NAME \n", record.firstName);
  askWord(in, out, "please enter client LAST NAME \n", record.lastName);
  askWord(in, out, "\n Please enter the clients Date Of Birth DD/MM/YYYY \n",
          record.dateOfBirth);
  return !in.fail();
}

// Saves the report; when that fails, says why and shows the report on the
// error stream so that the answers can still be copied from the screen.
// Each message is flushed once, whole, so that it goes out in one write.
bool saveReport(const AssessmentRecord& record, std::ostream& err) {
  const ReportPieces report(record);
  const SaveOutcome outcome =
      appendWhole(kReportFileName, report.views(), [&err] {
        err << "voruvezirud: waiting for another save to " << kReportFileName
            << " to finish\n";
        err.flush();
      });
  if (outcome.saved) return true;
  err << "voruvezirud: could not save the report to " << kReportFileName << ": "
      << outcome.reason << "\n";
  if (outcome.partLeft) {
    err << "voruvezirud: " << kReportFileName
        << " now ends with an incomplete copy of this report: "
        << outcome.cutBackReason << "\n";
  }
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

// The dialogue and the report stay the same for input that ends early,
// but the run must not pass for a complete one.
void tellIncomplete(std::size_t unanswered, std::ostream& err) {
  err << "voruvezirud: the interview is incomplete: the input ended with "
      << unanswered << " of the " << kCriterionCount
      << " criteria unanswered\n";
  err.flush();
}

// A run whose input ended before its first word is no interview: a report of
// empty words would reach every export as a nameless client with no disorder.
void tellNothingTyped(std::ostream& err) {
  err << "voruvezirud: the input ended before anything was typed: no report "
         "was saved\n";
  err.flush();
}

// 0: saved and complete; 1: not saved, whatever else; 2: saved, but the
// input ended before the last answer, or nothing was typed and nothing saved.
int runAssessment(std::istream& in, std::ostream& out, std::ostream& err) {
  AssessmentRecord record;
  const bool intakeComplete = takeIntake(in, out, record);
  const std::size_t answered = askCriteria(in, out, record);
  scoreAnswers(record, out);
  // Reads stop at the input's end, so the first word is empty only when
  // nothing at all was typed.
  if (record.todaysDate.empty()) {
    tellNothingTyped(err);
    closingPause(in, out);
    return 2;
  }
  const bool complete = intakeComplete && answered == kCriterionCount;
  if (!complete) tellIncomplete(kCriterionCount - answered, err);
  const bool saved = saveReport(record, err);
  closingPause(in, out);
  if (!saved) return 1;
  return complete ? 0 : 2;
}

constexpr char kHelp[] =
    "Usage: voruvezirud\n"
    "A console questionnaire with which an interviewer screens a client for\n"
    "alcohol use disorder against the eleven DSM-5 criteria. It asks for the\n"
    "date, the client's names and date of birth, puts the eleven criteria\n"
    "(answer y or n), shows the verdict and appends a report to etohdsmv.txt\n"
    "in the current folder.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and end\n"
    "  --version  show the program's version and end\n"
    "\n"
    "Exit status: 0 complete and saved; 1 not saved; 2 saved but incomplete,\n"
    "nothing typed and nothing saved, or a usage error.\n";

// The program takes no arguments but the two that every console program
// answers; -1 when the interview is to run, else the exit status.
int answerArguments(int argc, char** argv, std::ostream& out,
                    std::ostream& err) {
  if (argc <= 1) return -1;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") {
    out << kHelp << std::flush;
    return 0;
  }
  if (argc == 2 && first == "--version") {
    out << "voruvezirud " << VORUVEZIRUD_VERSION << "\n" << std::flush;
    return 0;
  }
  err << "voruvezirud: " << shownFileName(first)
      << ": no such option; it takes none but --help and --version\n";
  err.flush();
  return 2;
}

}  // namespace
}  // namespace voruvezirud

int main(int argc, char** argv) {
  // Standard error that writes each flushed message in one go.
  voruvezirud::MessageStream err;
  // No failure may end a run with an abort and a core file.
  try {
    const int answered =
        voruvezirud::answerArguments(argc, argv, std::cout, err);
    if (answered >= 0) return answered;
    voruvezirud::setUpSignals();
    // Buffered reads keep huge words fast; every prompt is flushed
    // explicitly.
    std::ios::sync_with_stdio(false);
    std::cin.imbue(std::locale::classic());
    return voruvezirud::runAssessment(std::cin, std::cout, err);
  } catch (const std::exception& e) {
    err << "voruvezirud: the run failed: " << voruvezirud::shownFileName(e.what())
        << "\n"
        << std::flush;
  } catch (...) {
    err << "voruvezirud: the run failed\n" << std::flush;
  }
  return 2;
}
