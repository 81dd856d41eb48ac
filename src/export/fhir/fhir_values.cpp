#include "export/fhir/fhir_values.h"

#include "platform/text.h"

namespace voruvezirud {
namespace {

// What FHIR strings may not consist of alone: the characters that FHIR's
// (and JavaScript's) \s takes for whitespace.
struct CodePointRange {
  char32_t first;
  char32_t last;
};
constexpr CodePointRange kWhitespace[] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
    {0x3000, 0x3000}, {0xFEFF, 0xFEFF},
};

bool isWhitespace(char32_t c) {
  for (const CodePointRange& range : kWhitespace) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

}  // namespace

const char* fhirStringFault(std::string_view text) {
  if (text.size() > kFhirStringLimit) return "it is longer than 1 MB";
  // JSON carries UTF-8 only, whatever reached the text.
  if (!isValidUtf8(text)) return "it is not valid UTF-8";
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size(); at += length) {
    if (!isWhitespace(decodeUtf8At(text, at, length, Utf8Mode::kLenient))) {
      return nullptr;
    }
  }
  return text.empty() ? nullptr : "it is only whitespace";
}

std::string searchEscaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\\' || c == ',' || c == '$' || c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string queryEncoded(std::string_view value) {
  return percentEncoded(value, ":/");
}

}  // namespace voruvezirud
