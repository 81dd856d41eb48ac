// The report reader's window over its input: the bytes it holds, a chunk at
// a time, and the lines counted in them.
#ifndef VORUVEZIRUD_REPORT_INPUT_WINDOW_H_
#define VORUVEZIRUD_REPORT_INPUT_WINDOW_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/byte_source.h"

namespace voruvezirud {

// A place in the input: line 1 is its first line, offset 0 its first byte.
struct SourcePlace {
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
};

// Counts the line feeds in a run of bytes, eight at a time: it runs over
// every byte of the input, and a byte-wise count costs as much as all the
// rest of the reading.
std::uint64_t countLineFeeds(std::string_view bytes);

// The line of one known offset, from which the lines of others are counted:
// so the bytes between places asked for in turn are counted once.
class LineMark {
 public:
  std::uint64_t offset() const { return offset_; }
  // Moves the mark to `offset`, where `between` are the bytes from the
  // mark to it (or from it to the mark), and gives its line.
  std::uint64_t moveTo(std::uint64_t offset, std::string_view between);

 private:
  std::uint64_t offset_ = 0;
  std::uint64_t line_ = 1;
};

// The window holds the input's bytes from begin() to end(), and every byte
// is read through it; that is its one rule. Offsets count from the input's
// first byte. Reading on (ensure, extend, byteAt) may drop the bytes before
// the offset last released and moves what it holds, so a view is good only
// until the next read; a view never reaches past end(), and asking for a
// byte before begin() is a fault in the caller that it refuses
// (std::out_of_range) rather than read memory that is no longer the input.
class InputWindow {
 public:
  explicit InputWindow(ByteSource& source);

  std::uint64_t begin() const { return base_; }
  std::uint64_t end() const { return base_ + length_; }

  // Reads on until it holds the bytes before `offset`; false when the input
  // ends first.
  bool ensure(std::uint64_t offset);
  // Reads one more chunk; false at the input's end.
  bool extend();
  // The byte at `offset`, read on to if need be; false past the input's end.
  bool byteAt(std::uint64_t offset, char& byte);
  // The bytes held from `from` to `to`: fewer when the window ends first,
  // none when it ends before `from` or `to` is before `from`.
  std::string_view view(std::uint64_t from, std::uint64_t to) const;
  // The bytes before `offset` are not needed any more.
  void release(std::uint64_t offset);
  // The line of an offset from begin() to end().
  SourcePlace placeAt(std::uint64_t offset);

 private:
  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t released_ = 0;
  bool ended_ = false;
  // Stays within the bytes held: moved up before they are dropped.
  LineMark lines_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_REPORT_INPUT_WINDOW_H_
