// Unicode's canonical caseless match, without the default-ignorable
// characters.
#include "export/html/match.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "export/html/collation.h"
#include "export/html/match_table.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

// Hangul syllables decompose by Unicode's formula, not by the table.
constexpr char32_t kSyllableBase = 0xAC00;
constexpr char32_t kLeadBase = 0x1100;
constexpr char32_t kVowelBase = 0x1161;
constexpr char32_t kTrailBase = 0x11A7;
constexpr char32_t kVowels = 21;
constexpr char32_t kTrails = 28;
constexpr char32_t kSyllables = 19 * kVowels * kTrails;

// The mapping of a character in a table sorted by code, or nullptr.
template <std::size_t N>
const CodeMapping* mappingOf(const CodeMapping (&table)[N], char32_t code) {
  const CodeMapping* found = std::lower_bound(
      std::begin(table), std::end(table), code,
      [](const CodeMapping& m, char32_t c) { return m.code < c; });
  return found != std::end(table) && found->code == code ? found : nullptr;
}

// Appends a character's full canonical decomposition.
void appendDecomposed(std::u32string& out, char32_t code) {
  if (code >= kSyllableBase && code < kSyllableBase + kSyllables) {
    const char32_t index = code - kSyllableBase;
    out += static_cast<char32_t>(kLeadBase + index / (kVowels * kTrails));
    out += static_cast<char32_t>(kVowelBase +
                                 index % (kVowels * kTrails) / kTrails);
    if (index % kTrails != 0) {
      out += static_cast<char32_t>(kTrailBase + index % kTrails);
    }
    return;
  }
  const CodeMapping* mapping = mappingOf(kDecompositions, code);
  if (mapping == nullptr) {
    out += code;
    return;
  }
  out.append(kMatchTargets + mapping->first, mapping->count);
}

// The canonical decomposition, its combining marks in canonical order.
std::u32string decomposed(const std::u32string& text) {
  std::u32string out;
  for (char32_t code : text) appendDecomposed(out, code);
  // A stable sort of each run of marks by class: the canonical ordering.
  for (std::size_t k = 0; k < out.size();) {
    if (combiningClass(out[k]) == 0) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < out.size() && combiningClass(out[end]) != 0) ++end;
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(k),
                     out.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) {
                       return combiningClass(a) < combiningClass(b);
                     });
    k = end;
  }
  return out;
}

std::u32string caseFolded(const std::u32string& text) {
  std::u32string out;
  for (char32_t code : text) {
    const CodeMapping* mapping = mappingOf(kFoldings, code);
    if (mapping == nullptr) {
      out += code;
    } else {
      out.append(kMatchTargets + mapping->first, mapping->count);
    }
  }
  return out;
}

// Where a byte that is not UTF-8 goes: above every character, so that it
// matches only the same byte.
constexpr char32_t kStrayByteBase = 0x110000;

// The value of the byte that the decoder named \xHH at text[at].
char32_t namedByteAt(std::string_view text, std::size_t at) {
  char32_t value = 0;
  for (std::size_t k = at + 2; k < at + 4 && k < text.size(); ++k) {
    const char c = text[k];
    value =
        value * 16 + static_cast<char32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return value;
}

// Appends a character's UTF-8 bytes, for the collation's reader.
void appendUtf8(std::string& out, char32_t code) {
  const auto byte = [&out](char32_t value) {
    out += static_cast<char>(static_cast<unsigned char>(value));
  };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | code >> 6);
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | code >> 12);
    byte(0x80 | (code >> 6 & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | code >> 18);
    byte(0x80 | (code >> 12 & 0x3F));
    byte(0x80 | (code >> 6 & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::uint8_t combiningClass(char32_t code) {
  const CodeRange* range = rangeOf(kCombiningClasses, code);
  return range == nullptr ? 0 : range->value;
}

std::u32string matchForm(std::string_view text, const StrayBytes& stray) {
  std::u32string kept;
  auto nextStray = stray.begin();
  for (std::size_t at = 0; at < text.size();) {
    if (nextStray != stray.end() && *nextStray == at) {
      kept += kStrayByteBase + namedByteAt(text, at);
      at += 4;
      ++nextStray;
      continue;
    }
    const std::size_t length = utf8SequenceAt(text, at);
    if (length == 0) {
      kept += static_cast<char32_t>(kStrayByteBase +
                                    static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    std::size_t decodedLength = 0;
    const char32_t code =
        decodeUtf8At(text, at, decodedLength, Utf8Mode::kStrict);
    at += length;
    if (rangeOf(kIgnorables, code) == nullptr) kept += code;
  }
  return decomposed(caseFolded(decomposed(kept)));
}

std::u32string foldedName(std::string_view text, const StrayBytes& stray) {
  const std::u32string form = matchForm(text, stray);
  std::u32string key;
  std::vector<std::uint32_t> weights;
  std::string run;
  // The weights of the run of characters so far, then the stray byte.
  const auto flush = [&]() {
    weights.clear();
    appendLetterWeights(weights, run, SIZE_MAX);
    for (std::uint32_t w : weights) key += static_cast<char32_t>(w);
    run.clear();
  };
  for (char32_t code : form) {
    if (code >= kStrayByteBase) {
      flush();
      // Above every weight of the table (16 bits) and the implicit ones.
      key += static_cast<char32_t>(0x10000u + (code - kStrayByteBase));
      continue;
    }
    appendUtf8(run, code);
  }
  flush();
  if (!key.empty()) return key;
  return U'\U0010FFFF' + form;
}

std::string swappedDayAndMonth(const std::string& born) {
  if (born.size() != 10 || born[2] != '/' || born[5] != '/') return {};
  return born.substr(3, 2) + "/" + born.substr(0, 2) + born.substr(5);
}

}  // namespace voruvezirud
