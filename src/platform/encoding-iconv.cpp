// glibc's iconv, for any encoding it knows.
#include <errno.h>
#include <iconv.h>

#include "platform/encoding-platform.h"
#include "platform/encoding.h"

namespace voruvezirud {
namespace {

// glibc's iconv, byte by byte past what it cannot convert. Every word goes
// through it, ASCII too: in a stateful encoding (ISO-2022-JP, say) an escape
// sequence of ASCII bytes changes what the following bytes mean.
class IconvDecoder : public WordDecoder {
 public:
  IconvDecoder(std::string name, iconv_t converter)
      : name_(std::move(name)), converter_(converter) {}
  ~IconvDecoder() override { iconv_close(converter_); }
  IconvDecoder(const IconvDecoder&) = delete;
  IconvDecoder& operator=(const IconvDecoder&) = delete;
  const std::string& name() const override { return name_; }
  bool toUtf8(std::string_view bytes, std::string& out,
              std::size_t& badAt) const override;

 private:
  bool convertWhole(std::string_view bytes, std::string& out,
                    std::size_t& badAt) const;
  bool convertEach(std::string_view bytes, std::string& out,
                   std::size_t& badAt) const;
  std::string name_;
  iconv_t converter_;
};

// Names bytes that could not be converted, and notes the first of them.
void nameBytes(std::string_view bytes, std::size_t from, std::size_t count,
               std::string& out, bool& valid, std::size_t& badAt) {
  if (valid) badAt = from;
  valid = false;
  for (std::size_t i = from; i < from + count; ++i) {
    out += namedByte(static_cast<unsigned char>(bytes[i]));
  }
}

// glibc gives back some code points of UCS-4 (or WCHAR_T) past U+10FFFF in
// sequences of 5 and 6 bytes that are no UTF-8; what it gives is checked,
// and a word that holds any such is converted again a character at a time.
bool IconvDecoder::toUtf8(std::string_view bytes, std::string& out,
                          std::size_t& badAt) const {
  const std::size_t mark = out.size();
  const bool valid = convertWhole(bytes, out, badAt);
  if (isValidUtf8(std::string_view(out).substr(mark))) return valid;
  out.resize(mark);
  return convertEach(bytes, out, badAt);
}

bool IconvDecoder::convertWhole(std::string_view bytes, std::string& out,
                                std::size_t& badAt) const {
  bool valid = true;
  iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char chunk[256];
  for (;;) {
    char* to = chunk;
    std::size_t toLeft = sizeof chunk;
    const std::size_t done =
        inLeft > 0 ? iconv(converter_, &in, &inLeft, &to, &toLeft)
                   : iconv(converter_, nullptr, nullptr, &to, &toLeft);
    const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(chunk, static_cast<std::size_t>(to - chunk));
    if (error == E2BIG) continue;
    if (error == EILSEQ || error == EINVAL) {
      nameBytes(bytes, static_cast<std::size_t>(in - bytes.data()), 1, out,
                valid, badAt);
      ++in;
      --inLeft;
      iconv(converter_, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (inLeft == 0 && error == 0) {
      // The shift state is flushed once the input is taken.
      to = chunk;
      toLeft = sizeof chunk;
      iconv(converter_, nullptr, nullptr, &to, &toLeft);
      out.append(chunk, static_cast<std::size_t>(to - chunk));
      return valid;
    }
  }
}

// Gives iconv one more byte at a time until it takes a character, so that
// each character's bytes are known: those whose UTF-8 is not valid are named
// like bytes that cannot be converted at all.
bool IconvDecoder::convertEach(std::string_view bytes, std::string& out,
                               std::size_t& badAt) const {
  bool valid = true;
  iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  char chunk[256];
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t taken = 0;
    char* to = chunk;
    for (std::size_t given = 1; at + given <= bytes.size(); ++given) {
      char* in = const_cast<char*>(bytes.data() + at);
      std::size_t inLeft = given;
      to = chunk;
      std::size_t toLeft = sizeof chunk;
      const std::size_t done = iconv(converter_, &in, &inLeft, &to, &toLeft);
      taken = given - inLeft;
      if (taken > 0 || done != static_cast<std::size_t>(-1) ||
          errno != EINVAL) {
        break;
      }
    }
    const std::string_view piece(chunk, static_cast<std::size_t>(to - chunk));
    if (taken == 0) {
      nameBytes(bytes, at, 1, out, valid, badAt);
      iconv(converter_, nullptr, nullptr, nullptr, nullptr);
      ++at;
    } else if (!isValidUtf8(piece)) {
      nameBytes(bytes, at, taken, out, valid, badAt);
      at += taken;
    } else {
      out += piece;
      at += taken;
    }
  }
  char* to = chunk;
  std::size_t toLeft = sizeof chunk;
  iconv(converter_, nullptr, nullptr, &to, &toLeft);
  out.append(chunk, static_cast<std::size_t>(to - chunk));
  return valid;
}

}  // namespace

std::string defaultEncoding() { return "UTF-8"; }

std::unique_ptr<WordDecoder> makePlatformDecoder(const std::string& name,
                                                 std::string* err) {
  const iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    *err = unknownEncoding(name);
    return nullptr;
  }
  return std::make_unique<IconvDecoder>(name, converter);
}

}  // namespace voruvezirud
