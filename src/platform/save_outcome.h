// What a save of the report came to: saved, or why not, and whether part of
// it was left behind.
#ifndef VORUVEZIRUD_PLATFORM_SAVE_OUTCOME_H_
#define VORUVEZIRUD_PLATFORM_SAVE_OUTCOME_H_

#include <string>

namespace voruvezirud {

struct SaveOutcome {
  bool saved = false;
  // The system's reason when the text was not saved.
  std::string reason;
  // Set when a failed save could not be cut back: the file then ends with
  // part of the text, and cutBackReason says why.
  bool partLeft = false;
  std::string cutBackReason;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SAVE_OUTCOME_H_
