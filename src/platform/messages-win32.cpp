#include "platform/messages.h"
#include "platform/text.h"
#include "platform/windows_api.h"

namespace voruvezirud {

std::string asStandardErrorText(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  appendWithCrLf(lines, text);
  return lines;
}

void writeToStandardError(std::string_view text) {
  const std::string lines = asStandardErrorText(text);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  std::size_t done = 0;
  while (done < lines.size()) {
    DWORD written = 0;
    if (!WriteFile(err, lines.data() + done,
                   static_cast<DWORD>(lines.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

// The name is in the ANSI code page, where a byte from 0x80 up is a letter,
// not a control.
std::string shownFileName(std::string_view name) {
  std::string shown;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? namedByte(byte) : std::string(1, c);
  }
  return shown;
}

}  // namespace voruvezirud
