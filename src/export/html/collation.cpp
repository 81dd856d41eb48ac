// The three levels of the Unicode Collation Algorithm over single
// characters, with variable elements passed over ("shifted"), compared one
// level at a time without building sort keys: a name is read again for each
// level it needs, which is rare past the first.
#include "export/html/collation.h"

#include <algorithm>
#include <iterator>

#include "export/html/collation_table.h"

namespace voruvezirud {
namespace {

// The next code point of UTF-8 text from at, which it moves past; U+FFFD
// for each longest start of a sequence that cannot go on, as Unicode
// recommends.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const int length = lead >= 0xF5   ? 0
                     : lead >= 0xF0 ? 4
                     : lead >= 0xE0 ? 3
                     : lead >= 0xC2 ? 2
                                    : 0;
  if (length == 0) return 0xFFFD;
  // The second byte's range rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  const unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  char32_t code = lead & (0x7Fu >> length);
  for (int k = 1; k < length; ++k) {
    if (at >= text.size()) return 0xFFFD;
    const auto next = static_cast<unsigned char>(text[at]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return 0xFFFD;
    }
    code = code << 6 | (next & 0x3Fu);
    ++at;
  }
  return code;
}

// The weights of one level of a text, in order, with the zero weights and
// the variable elements left out.
class LevelWeights {
 public:
  LevelWeights(std::string_view text, int level) : text_(text), level_(level) {}

  // The next weight, or 0 at the end of the text.
  std::uint32_t next() {
    for (;;) {
      while (left_ == 0) {
        if (at_ >= text_.size()) return 0;
        load(nextCodePoint(text_, at_));
      }
      --left_;
      const std::uint32_t weight =
          element_ != nullptr ? weightOf(*element_++) : implicit_[index_++];
      if (weight != 0) return weight;
    }
  }

 private:
  std::uint32_t weightOf(const CollationElement& e) const {
    if (e.variable) return 0;
    return level_ == 1 ? e.primary : level_ == 2 ? e.secondary : e.tertiary;
  }

  void load(char32_t code) {
    const auto found = std::lower_bound(
        std::begin(kCollationEntries), std::end(kCollationEntries), code,
        [](const CollationEntry& e, char32_t c) { return e.code < c; });
    if (found != std::end(kCollationEntries) && found->code == code) {
      element_ = &kCollationElements[found->first];
      left_ = found->count;
      return;
    }
    // A character the table does not list sorts after those it does, by its
    // code point: the algorithm's implicit weights.
    element_ = nullptr;
    index_ = 0;
    left_ = 2;
    if (level_ == 1) {
      implicit_[0] = 0xFBC0 + (code >> 15);
      implicit_[1] = (code & 0x7FFF) | 0x8000;
    } else {
      implicit_[0] = level_ == 2 ? 0x20 : 0x02;
      implicit_[1] = 0;
    }
  }

  std::string_view text_;
  int level_;
  std::size_t at_ = 0;
  const CollationElement* element_ = nullptr;
  std::uint32_t implicit_[2] = {0, 0};
  std::size_t index_ = 0;
  std::size_t left_ = 0;
};

int compareLevel(std::string_view a, std::string_view b, int level) {
  LevelWeights x(a, level);
  LevelWeights y(b, level);
  for (;;) {
    const std::uint32_t u = x.next();
    const std::uint32_t v = y.next();
    if (u != v) return u < v ? -1 : 1;
    if (u == 0) return 0;
  }
}

}  // namespace

int collateLetters(std::string_view a, std::string_view b) {
  return compareLevel(a, b, 1);
}

bool appendLetterWeights(std::vector<std::uint32_t>& key, std::string_view text,
                         std::size_t most) {
  LevelWeights level(text, 1);
  for (std::size_t k = 0; k < most; ++k) {
    const std::uint32_t weight = level.next();
    if (weight == 0) return true;
    key.push_back(weight);
  }
  return level.next() == 0;
}

int collate(std::string_view a, std::string_view b) {
  for (int level = 1; level <= 3; ++level) {
    const int c = compareLevel(a, b, level);
    if (c != 0) return c;
  }
  const int bytes = a.compare(b);
  return bytes == 0 ? 0 : (bytes < 0 ? -1 : 1);
}

}  // namespace voruvezirud
