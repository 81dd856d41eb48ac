#include "platform/messages.h"

#include "platform/direction.h"
#include "platform/text.h"

namespace voruvezirud {

std::string messageLine(std::string_view program, std::string_view subject,
                        std::string_view reason) {
  return messageText(program, subject, reason) + '\n';
}

std::string messageText(std::string_view program, std::string_view subject,
                        std::string_view reason) {
  std::string line(program);
  if (!subject.empty()) {
    line += ": ";
    line += subject;
  }
  line += ": ";
  line += reason;
  return line;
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

// The base is built before buffer_, so it starts without a buffer and gets the member once that
// exists; rdbuf() also clears the bad state that a null buffer sets.
MessageStream::MessageStream() : std::ostream(nullptr) { rdbuf(&buffer_); }

// Both systems' names are UTF-8 here: Windows' come from its UTF-16.
std::string shownFileName(std::string_view name) {
  std::string text;
  std::size_t badAt = 0;
  utf8Decoder().toUtf8(name, text, badAt);
  // A name of right-to-left letters or with a direction control can neither
  // move nor reverse the message's words beside it.
  return directionIsolated(withControlsNamed(text));
}

}  // namespace voruvezirud
