// Standard error on Windows: CR LF line ends, and a console written in
// UTF-16, which shows every character whatever the console's code page.
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {
namespace {

// A console takes UTF-16 whole; a message of UTF-8 (every message but the
// questionnaire's copy of a report it could not save, whose typed words are
// in the console's code page) goes to it that way. Anything else goes as
// bytes, as it always did. False when the handle is no console.
bool writeToConsole(HANDLE err, std::string_view text) {
  DWORD mode = 0;
  if (!GetConsoleMode(err, &mode) || !isValidUtf8(text)) return false;
  const std::wstring wide = wideFromUtf8(text);
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(err, wide.data() + done,
                       static_cast<DWORD>(wide.size() - done), &written,
                       nullptr) ||
        written == 0) {
      break;
    }
    done += written;
  }
  return true;
}

}  // namespace

std::string asStandardErrorText(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  appendWithCrLf(lines, text);
  return lines;
}

void writeStandardErrorText(std::string_view text) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  if (writeToConsole(err, text)) return;
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(err, text.data() + done,
                   static_cast<DWORD>(text.size() - done), &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

void writeToStandardError(std::string_view text) {
  writeStandardErrorText(asStandardErrorText(text));
}

}  // namespace voruvezirud
