// The programs' messages on standard error: each goes out whole in one write,
// with any file name in it shown so that it cannot drive the terminal.
#ifndef VORUVEZIRUD_PLATFORM_MESSAGES_H_
#define VORUVEZIRUD_PLATFORM_MESSAGES_H_

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace voruvezirud {

// The programs' names, as every message begins.
inline constexpr char kQuestionnaireProgram[] = "voruvezirud";
inline constexpr char kExporterProgram[] = "voruvezirud-export";

// One message line, the one form of them all: "program: subject: reason\n",
// or "program: reason\n" without a subject. The subject (a file's name) is
// given as shown, by shownFileName.
std::string messageLine(std::string_view program, std::string_view subject,
                        std::string_view reason);

// The same line without its line end: a progress line, which a terminal
// shows updating in place, ends only when the next one is not written over.
std::string messageText(std::string_view program, std::string_view subject,
                        std::string_view reason);

// The text as it goes to standard error: on Windows every "\n" as CR LF,
// as text mode would write it.
std::string asStandardErrorText(std::string_view text);

// Writes the text to standard error with one write (a write that the system
// cuts short goes on with the rest). Runs that share one error file, each
// appending its lines, then never mix parts of their lines.
void writeToStandardError(std::string_view text);

// The same write for text already made by asStandardErrorText. On a Windows
// console, text of UTF-8 goes as UTF-16, which shows whatever the console's
// code page; to a file or a pipe, and text that is not UTF-8 (the typed
// words of a report the questionnaire could not save, in the console's code
// page), go as their bytes.
void writeStandardErrorText(std::string_view text);

// Holds what is written until a flush, then writes it with
// writeToStandardError; a line written and then flushed goes out whole.
class MessageBuffer : public std::streambuf {
 public:
  ~MessageBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  std::string held_;
};

// Standard error as a stream over a MessageBuffer.
class MessageStream : public std::ostream {
 public:
  MessageStream();

 private:
  MessageBuffer buffer_;
};

// A file name as messages show it: a byte that is not UTF-8 and each control
// character as \xHH, as the exporter shows words, so that a crafted name
// shows as text instead of acting on the terminal.
std::string shownFileName(std::string_view name);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_MESSAGES_H_
