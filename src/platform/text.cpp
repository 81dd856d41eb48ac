#include "platform/text.h"

#include "platform/direction.h"

namespace voruvezirud {

namespace {

// The length of the strictly valid sequence at p (left bytes on), or 0: the
// shortest form only, no surrogates, nothing past U+10FFFF.
std::size_t strictLength(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

// The length the lead byte claims, checking nothing after it: 1 for a byte
// that leads no sequence, or whose sequence the text cuts short.
std::size_t lenientLength(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  if (c < 0xC0) return 1;
  const std::size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return length <= left ? length : 1;
}

}  // namespace

char32_t decodeUtf8At(std::string_view text, std::size_t at,
                      std::size_t& length, Utf8Mode mode) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data() + at);
  const std::size_t left = text.size() - at;
  length = mode == Utf8Mode::kStrict ? strictLength(p, left)
                                     : lenientLength(p, left);
  if (length <= 1) return p[0];
  char32_t c = p[0] & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3Fu);
  return c;
}

std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
  std::size_t length = 0;
  decodeUtf8At(text, at, length, Utf8Mode::kStrict);
  return length;
}

namespace {

// Strict UTF-8: the shortest form only, no surrogates, nothing past
// U+10FFFF.
class Utf8Decoder : public WordDecoder {
 public:
  const std::string& name() const override { return name_; }
  bool toUtf8(std::string_view bytes, std::string& out,
              std::size_t& badAt) const override;

 private:
  std::string name_ = "UTF-8";
};

bool Utf8Decoder::toUtf8(std::string_view bytes, std::string& out,
                         std::size_t& badAt) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  out.reserve(out.size() + bytes.size());
  bool valid = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII, the common case, are taken whole.
    std::size_t ascii = i;
    while (ascii < bytes.size() && p[ascii] < 0x80) ++ascii;
    out.append(bytes.data() + i, ascii - i);
    i = ascii;
    if (i == bytes.size()) break;
    const std::size_t length = utf8SequenceAt(bytes, i);
    if (length == 0) {
      if (valid) badAt = i;
      valid = false;
      out += namedByte(p[i]);
      ++i;
    } else {
      out.append(bytes.data() + i, length);
      i += length;
    }
  }
  return valid;
}

}  // namespace

const WordDecoder& utf8Decoder() {
  static const Utf8Decoder decoder;
  return decoder;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceAt(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      isAsciiDigit(c) || c == '-' || c == '.' || c == '_' ||
                      c == '~' || alsoKept.find(c) != std::string_view::npos;
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += hexDigit(byte >> 4u, true);
      out += hexDigit(byte, true);
    }
  }
  return out;
}

std::string base64Of(std::string_view bytes, bool urlAlphabet, bool padded) {
  const char* alphabet =
      urlAlphabet
          ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
          : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = bytes.size() - at < 3 ? bytes.size() - at : 3;
    unsigned value = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      value = value << 8u |
              (k < count ? static_cast<unsigned char>(bytes[at + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      if (k <= count) {
        out += alphabet[(value >> (18 - 6 * k)) & 63u];
      } else if (padded) {
        out += '=';
      }
    }
  }
  return out;
}

std::string namedByte(unsigned char byte) {
  return {'\\', 'x', hexDigit(byte >> 4u, true), hexDigit(byte, true)};
}

std::string withControlsNamed(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char next =
        i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (byte < 0x20 || byte == 0x7F) {
      shown += namedByte(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      shown += namedByte(next);
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string shownOutsideText(std::string_view text, std::size_t length) {
  const bool cut = length > text.size();
  if (cut) {
    // A sequence cut in two would show as bytes that are not UTF-8.
    std::size_t end = text.size();
    std::size_t back = 0;
    while (end > 0 && back < 3 &&
           (static_cast<unsigned char>(text[end - 1]) & 0xC0u) == 0x80u) {
      --end;
      ++back;
    }
    if (end > 0 && static_cast<unsigned char>(text[end - 1]) >= 0xC0u &&
        utf8SequenceAt(text.substr(0, end + back), end - 1) == 0) {
      text = text.substr(0, end - 1);
    }
  }
  std::string decoded;
  std::size_t badAt = 0;
  utf8Decoder().toUtf8(text, decoded, badAt);
  std::string shown = withControlsNamed(decoded);
  shown += directionClosers(shown);
  if (cut) shown += " [... " + std::to_string(length) + " bytes in all]";
  return shown;
}

std::string quoteExpected(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string one;
    switch (c) {
      case '\n':
        one = "\\n";
        break;
      case '\r':
        one = "\\r";
        break;
      case '\t':
        one = "\\t";
        break;
      case '\\':
        one = "\\\\";
        break;
      case '"':
        one = "\\\"";
        break;
      default:
        one = c < 0x20 || c == 0x7F ? namedByte(c) : std::string(1, text[i]);
    }
    if (quoted.size() + one.size() > kShown) return quoted + "...";
    quoted += one;
  }
  return quoted;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

const char* inNumber(std::uint64_t count, const char* one, const char* more) {
  return count == 1 ? one : more;
}

std::string counted(std::uint64_t count, const char* one, const char* more) {
  return std::to_string(count) + " " + inNumber(count, one, more);
}

void appendWithCrLf(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

}  // namespace voruvezirud
