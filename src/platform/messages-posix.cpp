#include <unistd.h>

#include <cerrno>

#include "platform/messages.h"

namespace voruvezirud {

std::string asStandardErrorText(std::string_view text) {
  return std::string(text);
}

void writeStandardErrorText(std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written =
        ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // Nowhere is left to tell of a failure to tell.
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

void writeToStandardError(std::string_view text) {
  writeStandardErrorText(text);
}

}  // namespace voruvezirud
