#include "report/input_window.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace voruvezirud {

namespace {

// A small input gets a small buffer; a large one a larger buffer, so that
// it takes few reads.
constexpr std::size_t kFirstBuffer = std::size_t{16} * 1024;
constexpr std::size_t kLargeBuffer = std::size_t{256} * 1024;
// Less room than this after dropping the old bytes, and the buffer grows.
constexpr std::size_t kLeastRead = std::size_t{4} * 1024;

// A fault in the reader, not in its input: it is stopped before it reads
// memory that is not the input.
[[noreturn]] void refuse(std::uint64_t offset, std::uint64_t begin,
                         std::uint64_t end) {
  throw std::out_of_range("the report reader asked for byte " +
                          std::to_string(offset) + " of its input, holding " +
                          std::to_string(begin) + " to " + std::to_string(end));
}

}  // namespace

std::uint64_t countLineFeeds(std::string_view bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t count = 0;
  std::size_t i = 0;
  for (; bytes.size() - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    const std::uint64_t x = word ^ (kOnes * '\n');
    // The high bit of each byte that is zero in x, and of no other.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    // Adds up the eight flags in the top byte.
    count += ((zero >> 7) * kOnes) >> 56;
  }
  for (; i < bytes.size(); ++i) count += bytes[i] == '\n';
  return count;
}

std::uint64_t LineMark::moveTo(std::uint64_t offset, std::string_view between) {
  if (offset >= offset_) {
    line_ += countLineFeeds(between);
  } else {
    line_ -= countLineFeeds(between);
  }
  offset_ = offset;
  return line_;
}

InputWindow::InputWindow(ByteSource& source)
    : source_(source),
      buffer_(new char[kFirstBuffer]),
      capacity_(kFirstBuffer) {}

bool InputWindow::ensure(std::uint64_t offset) {
  while (end() < offset) {
    if (!extend()) return false;
  }
  return true;
}

// Drops what is before the released offset, grows the buffer when it is
// nearly full, and reads one more chunk after what it holds.
bool InputWindow::extend() {
  if (ended_) return false;
  if (released_ > base_) {
    if (lines_.offset() < released_) placeAt(released_);
    const std::size_t drop = static_cast<std::size_t>(released_ - base_);
    std::memmove(buffer_.get(), buffer_.get() + drop, length_ - drop);
    length_ -= drop;
    base_ = released_;
  }
  const bool large = base_ > 4 * capacity_ && capacity_ < kLargeBuffer;
  if (capacity_ - length_ < kLeastRead || large) {
    // Past the large size it grows only for a report with huge words.
    const std::size_t grown = std::max(2 * capacity_, length_ + kLeastRead);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (length_ > 0) std::memcpy(bigger.get(), buffer_.get(), length_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  const std::size_t got =
      source_.read(buffer_.get() + length_, capacity_ - length_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  length_ += got;
  return true;
}

bool InputWindow::byteAt(std::uint64_t offset, char& byte) {
  if (!ensure(offset + 1)) return false;
  byte = view(offset, offset + 1)[0];
  return true;
}

std::string_view InputWindow::view(std::uint64_t from, std::uint64_t to) const {
  if (from < base_) refuse(from, base_, end());
  const std::uint64_t stop = std::min(to, end());
  if (stop <= from) return {};
  return {buffer_.get() + (from - base_),
          static_cast<std::size_t>(stop - from)};
}

void InputWindow::release(std::uint64_t offset) {
  released_ = std::max(released_, std::min(offset, end()));
}

SourcePlace InputWindow::placeAt(std::uint64_t offset) {
  if (offset > end()) refuse(offset, base_, end());
  const std::uint64_t mark = lines_.offset();
  const std::string_view between =
      view(std::min(mark, offset), std::max(mark, offset));
  return {lines_.moveTo(offset, between), offset};
}

}  // namespace voruvezirud
