// Windows' code pages, converted through UTF-16.
#include <algorithm>
#include <array>

#include "platform/encoding-platform.h"
#include "platform/encoding.h"
#include "platform/windows_api.h"

namespace voruvezirud {
namespace {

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
                                             UINT codePage, std::string* err) {
  if (codePage == CP_UTF8) return makeUtf8Decoder(name);
  CPINFO info{};
  if (!GetCPInfo(codePage, &info)) {
    *err = "this system has no code page " + std::to_string(codePage);
    return nullptr;
  }
  return std::make_unique<CodePageDecoder>(name, codePage,
                                           info.MaxCharSize == 1);
}

}  // namespace

std::string defaultEncoding() {
  const UINT oem = GetOEMCP();
  return oem == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(oem);
}

std::unique_ptr<WordDecoder> makePlatformDecoder(const std::string& name,
                                                 std::string* err) {
  const std::string spelled = asciiUpper(name);
  for (const CodePageName& known : kCodePages) {
    if (spelled == known.name) {
      return codePageDecoder(name, known.codePage, err);
    }
  }
  // The default names the OEM code page by its number.
  if (spelled.size() > 2 && spelled.compare(0, 2, "CP") == 0 &&
      std::all_of(spelled.begin() + 2, spelled.end(), isAsciiDigit) &&
      spelled.size() <= 7) {
    return codePageDecoder(
        name, static_cast<UINT>(std::stoul(spelled.substr(2))), err);
  }
  *err = unknownEncoding(name);
  return nullptr;
}

}  // namespace voruvezirud
