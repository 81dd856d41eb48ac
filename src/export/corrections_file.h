// The corrections file beside a report file: where it is, and its reading,
// which refuses a file that is too large, not a regular one, or one that
// anyone beyond its owner and group may write.
#ifndef VORUVEZIRUD_EXPORT_CORRECTIONS_FILE_H_
#define VORUVEZIRUD_EXPORT_CORRECTIONS_FILE_H_

#include <functional>
#include <string>

#include "export/base/corrections.h"
#include "platform/input_file.h"
#include "platform/text.h"

namespace voruvezirud {

// What is added to the report file's name for its corrections file.
inline constexpr char kCorrectionsSuffix[] = ".corrections";

// The corrections file: the one given, else the report file's name with
// ".corrections" added; empty for standard input with none given.
std::string correctionsPath(const std::string& reportFile,
                            const std::string& given);

// Whether the two paths name one file, so that neither an export's output
// nor a correction's append ever lands in the other.
bool sameFile(const std::string& a, const std::string& b);

// The corrections of a run, with the name that messages give their file.
struct CorrectionsFile {
  std::string path;
  std::string shownName;
  Corrections corrections;
  // The bytes they were read from, which a --state send keeps a digest of.
  std::string bytes;
};

// Reads the file into the corrections (its bytes too, when bytes is not
// null), up to the length it has under the shared lock, which onWait is
// told of waiting for; a missing file is none when it was not given by
// name. False with the reason for the refusal.
bool loadCorrections(const std::string& path, bool given,
                     Corrections* corrections, std::string* bytes,
                     std::string* err, const std::function<void()>& onWait);

// Resolves the merge lines: the report file is read once more for the
// records they name, from its start and then back to it, when there are
// any (standard input cannot be, and its merges are bad lines). False with
// the reason when the file cannot be read again.
bool resolveMerges(InputFile& input, bool standardInput,
                   const WordDecoder& decoder, Corrections* corrections,
                   std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_CORRECTIONS_FILE_H_
