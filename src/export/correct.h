// The exporter's correct command: checks one correction against the report
// file and adds it to the corrections file, which the report file's save
// rules keep whole; the report file itself is only read.
#ifndef VORUVEZIRUD_EXPORT_CORRECT_H_
#define VORUVEZIRUD_EXPORT_CORRECT_H_

#include <ostream>

namespace voruvezirud {

// The first argument that makes a run the correct command.
inline constexpr char kCorrectCommand[] = "correct";

// The environment variable that fixes a correction's date (DD/MM/YYYY);
// without it, the computer's local date.
inline constexpr char kCorrectionDateVariable[] = "VORUVEZIRUD_CORRECTION_DATE";

// The command with its arguments (argv[0] is "correct"); the exit status.
int runCorrect(int argc, char** argv, std::ostream& err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_CORRECT_H_
