// Tables of Unicode's data that the build makes: runs of characters with a
// value, and their lookup.
#ifndef VORUVEZIRUD_PLATFORM_CODE_RANGES_H_
#define VORUVEZIRUD_PLATFORM_CODE_RANGES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace voruvezirud {

// Characters from first to last, with a value (a combining class, say).
struct CodeRange {
  char32_t first;
  char32_t last;
  std::uint8_t value;
};

// The range that holds a character in a table sorted by code, or nullptr.
template <std::size_t N>
const CodeRange* rangeOf(const CodeRange (&table)[N], char32_t code) {
  const CodeRange* found = std::upper_bound(
      std::begin(table), std::end(table), code,
      [](char32_t c, const CodeRange& r) { return c < r.first; });
  if (found == std::begin(table)) return nullptr;
  --found;
  return code <= found->last ? found : nullptr;
}

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_CODE_RANGES_H_
