// Appends a whole text to a file that other runs may be appending to at the
// same moment, so that the text lands whole or not at all.
#ifndef VORUVEZIRUD_APPEND_FILE_H_
#define VORUVEZIRUD_APPEND_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace voruvezirud {

struct SaveOutcome {
  bool saved;
  // The system's reason when the text was not saved.
  std::string reason;
};

// Creates the file when missing, takes an exclusive lock on it, appends the
// pieces one after another after whatever is there, and flushes them to the
// disk. Every "\n" in them becomes the platform's text-file line end. When
// any step fails the file is cut back to the length it had, so it stays
// exactly as it was.
SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_APPEND_FILE_H_
