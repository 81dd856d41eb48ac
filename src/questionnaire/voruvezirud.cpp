// The questionnaire's entry: its two arguments, or one assessment at the
// console.
#include <exception>
#include <iostream>
#include <locale>
#include <string>
#include <string_view>

#include "platform/entry.h"
#include "platform/messages.h"
#include "platform/signals.h"
#include "questionnaire/interview.h"

namespace voruvezirud {
namespace {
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
  // After --help or --version, what follows is the argument not taken.
  if (first == "--help" || first == "--version") {
    err << messageLine(kQuestionnaireProgram, shownFileName(argv[2]),
                       "not expected after " + std::string(first));
  } else {
    err << messageLine(
        kQuestionnaireProgram, shownFileName(first),
        "no such option; it takes none but --help and --version");
  }
  err << std::flush;
  return 2;
}

}  // namespace
}  // namespace voruvezirud

// Called by the platform's entry, with the arguments in UTF-8.
int voruvezirud::programMain(int argc, char** argv) {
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
    err << voruvezirud::messageLine(voruvezirud::kQuestionnaireProgram,
                                    "the run failed",
                                    voruvezirud::shownFileName(e.what()))
        << std::flush;
  } catch (...) {
    err << voruvezirud::messageLine(voruvezirud::kQuestionnaireProgram, "",
                                    "the run failed")
        << std::flush;
  }
  return 2;
}
