#include "questionnaire/interview.h"

#include <string>
#include <string_view>

#include "platform/append_file.h"
#include "platform/messages.h"
#include "questionnaire/read_word.h"
#include "report/criteria.h"
#include "report/report.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// One message line, flushed whole so that it goes out in one write.
void say(std::ostream& err, const std::string& subject,
         const std::string& reason) {
  err << messageLine(kQuestionnaireProgram, subject, reason) << std::flush;
}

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
        say(err, "",
            std::string("waiting for another save to ") + kReportFileName +
                " to finish");
      });
  if (outcome.saved) return true;
  err << messageLine(
      kQuestionnaireProgram,
      std::string("could not save the report to ") + kReportFileName,
      outcome.reason);
  if (outcome.partLeft) {
    err << messageLine(kQuestionnaireProgram,
                       std::string(kReportFileName) +
                           " now ends with an incomplete copy of this report",
                       outcome.cutBackReason);
  }
  // The messages go before the copy, and apart from it: the copy's typed
  // words are in the console's code page, the messages' words in UTF-8.
  err.flush();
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
  say(err, "the interview is incomplete",
      "the input ended with " + std::to_string(unanswered) + " of the " +
          std::to_string(kCriterionCount) + " criteria unanswered");
}

// A run whose input ended before its first word is no interview: a report of
// empty words would reach every export as a nameless client with no disorder.
void tellNothingTyped(std::ostream& err) {
  say(err, "the input ended before anything was typed", "no report was saved");
}

}  // namespace

std::size_t askCriteria(std::istream& in, std::ostream& out,
                        AssessmentRecord& record) {
  std::size_t answered = 0;
  for (std::size_t k = 0; k < kCriteria.size(); ++k) {
    out << kCriteria[k].consoleForm;
    // The question must be on screen before the program waits for its answer.
    out.flush();
    // Skips whitespace and takes one byte; at the end of input the answer
    // keeps its no-answer mark.
    if (in >> record.answers[k]) ++answered;
  }
  return answered;
}

void scoreAnswers(AssessmentRecord& record, std::ostream& out) {
  constexpr std::size_t kLast = kCriterionCount - 1;
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    const char answer = record.answers[k];
    if (answer == 'y') {
      // The last criterion echoes the tally before and after its own count.
      if (k == kLast) out << record.yesTally;
      ++record.yesTally;
      if (k == kLast) out << record.yesTally;
    } else if (answer == 'n') {
      // Each notice shows how many 'n' answers there have been, its own
      // included.
      ++record.noTally;
      out << kNoNotices[k] << record.noTally << "\n";
    }
  }
  out << verdictText(record.yesTally);
  out.flush();
}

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

}  // namespace voruvezirud
