// Direction controls, right-to-left characters, and the balance and
// isolation of typed text.
#include "platform/direction.h"

#include <string>
#include <string_view>

#include "platform/direction_table.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

// U+2068 and U+2069, U+202C in UTF-8.
constexpr char kFirstStrongIsolate[] = "\xE2\x81\xA8";
constexpr char kPopIsolate[] = "\xE2\x81\xA9";
constexpr char kPopEmbedding[] = "\xE2\x80\xAC";

// The characters of the scripts that run right to left, and the controls,
// start at U+0590: their UTF-8 leads with 0xD6 or more. Below it no decoding
// is needed.
constexpr unsigned char kFirstLeadOfRightToLeft = 0xD6;

}  // namespace

DirectionControl directionControlOf(char32_t code) {
  switch (code) {
    case 0x200E:
    case 0x200F:
    case 0x061C:
      return DirectionControl::kMark;
    case 0x202A:
    case 0x202B:
    case 0x202D:
    case 0x202E:
      return DirectionControl::kEmbedding;
    case 0x202C:
      return DirectionControl::kEmbeddingEnd;
    case 0x2066:
    case 0x2067:
    case 0x2068:
      return DirectionControl::kIsolate;
    case 0x2069:
      return DirectionControl::kIsolateEnd;
    default:
      return DirectionControl::kNone;
  }
}

DirectionControl directionControlAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != '\xE2' && text[at] != '\xD8')) {
    return DirectionControl::kNone;
  }
  std::size_t length = 0;
  const char32_t code = decodeUtf8At(text, at, length, Utf8Mode::kStrict);
  return length > 1 ? directionControlOf(code) : DirectionControl::kNone;
}

bool isRightToLeft(char32_t code) {
  return code >= 0x590 && rangeOf(kRightToLeft, code) != nullptr;
}

bool DirectionBalance::take(DirectionControl control) {
  switch (control) {
    case DirectionControl::kEmbedding:
      open_ += 'E';
      return true;
    case DirectionControl::kIsolate:
      open_ += 'I';
      return true;
    case DirectionControl::kEmbeddingEnd:
      // A PDF ends an embedding opened since the last isolate, if any.
      if (open_.empty() || open_.back() != 'E') return false;
      open_.pop_back();
      return true;
    case DirectionControl::kIsolateEnd: {
      const std::size_t isolate = open_.rfind('I');
      if (isolate == std::string::npos) return false;
      open_.erase(isolate);
      return true;
    }
    default:
      return true;
  }
}

std::string DirectionBalance::closers() const {
  std::string closers;
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    closers += *it == 'E' ? kPopEmbedding : kPopIsolate;
  }
  return closers;
}

std::string directionClosers(std::string_view text) {
  DirectionBalance balance;
  for (std::size_t at = 0; at < text.size(); ++at) {
    balance.take(directionControlAt(text, at));
  }
  return balance.closers();
}

std::string directionIsolated(std::string_view text) {
  bool isolate = false;
  for (std::size_t at = 0; at < text.size() && !isolate; ++at) {
    if (static_cast<unsigned char>(text[at]) < kFirstLeadOfRightToLeft) {
      continue;
    }
    std::size_t length = 0;
    const char32_t code = decodeUtf8At(text, at, length, Utf8Mode::kStrict);
    isolate =
        length > 1 && (isRightToLeft(code) ||
                       directionControlOf(code) != DirectionControl::kNone);
  }
  if (!isolate) return std::string(text);
  std::string out = kFirstStrongIsolate;
  DirectionBalance balance;
  for (std::size_t at = 0; at < text.size();) {
    const DirectionControl control = directionControlAt(text, at);
    const std::size_t length =
        control == DirectionControl::kNone ? 1 : utf8SequenceAt(text, at);
    if (balance.take(control)) out.append(text.substr(at, length));
    at += length;
  }
  return out + balance.closers() + kPopIsolate;
}

}  // namespace voruvezirud
