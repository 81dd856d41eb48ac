#include <unistd.h>

#include <cerrno>

#include "platform/direction.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace voruvezirud {

std::string asStandardErrorText(std::string_view text) {
  return std::string(text);
}

void writeToStandardError(std::string_view text) {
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

std::string shownFileName(std::string_view name) {
  std::string text;
  std::size_t badAt = 0;
  utf8Decoder().toUtf8(name, text, badAt);
  // A name of right-to-left letters or with a direction control can neither
  // move nor reverse the message's words beside it.
  return directionIsolated(withControlsNamed(text));
}

}  // namespace voruvezirud
