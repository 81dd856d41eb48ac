#include "platform/messages.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <unistd.h>

#include <cerrno>
#endif

#include "platform/text.h"

namespace voruvezirud {

std::string asStandardErrorText(std::string_view text) {
#ifdef _WIN32
  std::string lines;
  lines.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
#else
  return std::string(text);
#endif
}

void writeToStandardError(std::string_view text) {
  const std::string lines = asStandardErrorText(text);
  std::size_t done = 0;
#ifdef _WIN32
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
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
#else
  while (done < lines.size()) {
    const ssize_t written =
        ::write(STDERR_FILENO, lines.data() + done, lines.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // Nowhere is left to tell of a failure to tell.
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
#endif
}

MessageBuffer::~MessageBuffer() { sync(); }

MessageBuffer::int_type MessageBuffer::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    held_ += traits_type::to_char_type(c);
  }
  return traits_type::not_eof(c);
}

std::streamsize MessageBuffer::xsputn(const char* data, std::streamsize size) {
  held_.append(data, static_cast<std::size_t>(size));
  return size;
}

int MessageBuffer::sync() {
  if (!held_.empty()) writeToStandardError(held_);
  held_.clear();
  return 0;
}

MessageStream::MessageStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

std::string shownFileName(std::string_view name) {
#ifdef _WIN32
  // The name is in the ANSI code page, where a byte from 0x80 up is a
  // letter, not a control.
  std::string shown;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 0x20 || byte == 0x7F ? namedByte(byte) : std::string(1, c);
  }
  return shown;
#else
  std::string text;
  std::size_t badAt = 0;
  utf8Decoder().toUtf8(name, text, badAt);
  return withControlsNamed(text);
#endif
}

}  // namespace voruvezirud
