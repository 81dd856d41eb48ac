#include "platform/encoding.h"

#include <algorithm>
#include <array>
#include <cctype>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <errno.h>
#include <iconv.h>
#endif

namespace voruvezirud {

namespace {

std::string upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

bool isUtf8Name(const std::string& name) {
  const std::string spelled = upper(name);
  return spelled == "UTF-8" || spelled == "UTF8";
}

// UTF-8 needs no converter, only the strict check, under the name asked for.
class Utf8Named : public WordDecoder {
 public:
  explicit Utf8Named(std::string name) : name_(std::move(name)) {}
  const std::string& name() const override { return name_; }
  bool toUtf8(std::string_view bytes, std::string& out,
              std::size_t& badAt) const override {
    return utf8Decoder().toUtf8(bytes, out, badAt);
  }

 private:
  std::string name_;
};

#ifdef _WIN32

// Code pages by the names iconv gives them.
struct CodePageName {
  const char* name;
  UINT codePage;
};
const CodePageName kCodePages[] = {{"UTF-8", CP_UTF8},    {"CP437", 437},
                                   {"CP850", 850},        {"CP1252", 1252},
                                   {"ISO-8859-1", 28591}, {"LATIN1", 28591},
                                   {"WINDOWS-1252", 1252}};

std::string toUtf8Text(const wchar_t* wide, int count) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0,
                                       nullptr, nullptr);
  std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide, count, &text[0], size, nullptr,
                        nullptr);
  }
  return text;
}

// Each byte of a single-byte code page converts on its own, so a table of
// all 256 says which byte is not valid; code pages of several bytes a
// character convert a word at a time.
class CodePageDecoder : public WordDecoder {
 public:
  CodePageDecoder(std::string name, UINT codePage, bool singleByte);
  const std::string& name() const override { return name_; }
  bool toUtf8(std::string_view bytes, std::string& out,
              std::size_t& badAt) const override;

 private:
  std::string name_;
  UINT codePage_;
  bool singleByte_;
  std::array<std::string, 256> bytes_;
  std::array<bool, 256> valid_{};
};

CodePageDecoder::CodePageDecoder(std::string name, UINT codePage,
                                 bool singleByte)
    : name_(std::move(name)), codePage_(codePage), singleByte_(singleByte) {
  if (!singleByte_) return;
  // The ISO 8859 code pages hold the C1 controls at 0x80 to 0x9F. Windows'
  // own code pages fill those bytes with characters, and give the few they
  // leave undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D in CP1252) the C1 control
  // of the same value, where iconv refuses them: they count as not valid,
  // so that a file reads the same on both systems.
  const bool isoLatin = codePage_ >= 28591 && codePage_ <= 28605;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t wide[2];
    const int count =
        MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2);
    const bool c1 = count == 1 && wide[0] >= 0x80 && wide[0] <= 0x9F;
    valid_[b] = count > 0 && (isoLatin || !c1);
    bytes_[b] = valid_[b] ? toUtf8Text(wide, count)
                          : namedByte(static_cast<unsigned char>(b));
  }
}

bool CodePageDecoder::toUtf8(std::string_view bytes, std::string& out,
                             std::size_t& badAt) const {
  bool valid = true;
  if (singleByte_) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (!valid_[b] && valid) {
        badAt = i;
        valid = false;
      }
      out += bytes_[b];
    }
    return valid;
  }
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int count = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS,
                                        bytes.data(), size, nullptr, 0);
  if (count > 0) {
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(), size,
                        &wide[0], count);
    out += toUtf8Text(wide.data(), count);
    return true;
  }
  // The converter does not say where: every byte outside ASCII is shown.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80 && valid) {
      badAt = i;
      valid = false;
    }
    out += b >= 0x80 ? namedByte(b) : std::string(1, bytes[i]);
  }
  if (valid) badAt = 0;
  return false;
}

std::unique_ptr<WordDecoder> codePageDecoder(const std::string& name,
                                             UINT codePage,
                                             std::string& reason) {
  if (codePage == CP_UTF8) return std::make_unique<Utf8Named>(name);
  CPINFO info{};
  if (!GetCPInfo(codePage, &info)) {
    reason = "this system has no code page " + std::to_string(codePage);
    return nullptr;
  }
  return std::make_unique<CodePageDecoder>(name, codePage,
                                           info.MaxCharSize == 1);
}

#else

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

#endif

}  // namespace

std::string defaultEncoding() {
#ifdef _WIN32
  const UINT oem = GetOEMCP();
  return oem == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(oem);
#else
  return "UTF-8";
#endif
}

std::unique_ptr<WordDecoder> makeDecoder(const std::string& name,
                                         std::string& reason) {
  // iconv reads no name as the locale's encoding, which messages could not
  // name.
  if (name.empty()) {
    reason = "unknown encoding \"\"";
    return nullptr;
  }
  // Encodings have names of printable ASCII; any other byte would reach
  // every message and export that names the encoding.
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return c <= ' ' || c > '~'; })) {
    reason = "unknown encoding \"" + name + "\"";
    return nullptr;
  }
  if (isUtf8Name(name)) return std::make_unique<Utf8Named>(name);
#ifdef _WIN32
  const std::string spelled = upper(name);
  for (const CodePageName& known : kCodePages) {
    if (spelled == known.name) {
      return codePageDecoder(name, known.codePage, reason);
    }
  }
  // The default names the OEM code page by its number.
  if (spelled.size() > 2 && spelled.compare(0, 2, "CP") == 0 &&
      std::all_of(spelled.begin() + 2, spelled.end(),
                  [](char c) { return c >= '0' && c <= '9'; }) &&
      spelled.size() <= 7) {
    return codePageDecoder(
        name, static_cast<UINT>(std::stoul(spelled.substr(2))), reason);
  }
  reason = "unknown encoding \"" + name + "\"";
  return nullptr;
#else
  const iconv_t converter = iconv_open("UTF-8", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    reason = "unknown encoding \"" + name + "\"";
    return nullptr;
  }
  return std::make_unique<IconvDecoder>(name, converter);
#endif
}

}  // namespace voruvezirud
