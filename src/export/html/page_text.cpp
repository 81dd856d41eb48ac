// The page's text helpers: escaping, named characters and balanced
// direction controls.
#include "export/html/page_text.h"

#include <string>
#include <string_view>

#include "export/html/match.h"
#include "platform/direction.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

// U+2068 and U+2069 in UTF-8.
constexpr char kFirstStrongIsolate[] = "\xE2\x81\xA8";
constexpr char kPopIsolate[] = "\xE2\x81\xA9";

// A run of combining marks on one character longer than this shows its
// first marks and names how many more it had: a hundred stacked accents
// would only draw over other lines.
constexpr std::size_t kMarksShown = 4;

// The end of the run of combining marks at text[i], and how many marks it
// holds; i itself when none starts there.
std::size_t marksEnd(std::string_view text, std::size_t i, std::size_t& marks) {
  marks = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0xCC) {
    const std::size_t length = utf8SequenceAt(text, i);
    std::size_t decoded = 0;
    if (length < 2 || combiningClass(decodeUtf8At(text, i, decoded,
                                                  Utf8Mode::kStrict)) == 0) {
      break;
    }
    i += length;
    ++marks;
  }
  return i;
}

// A character of a typed word that the page names rather than shows, and
// what it is.
struct Named {
  std::size_t length = 0;  // 0: not one of them
  char32_t code = 0;
  const char* kind = "";
};

// The UTF-8 sequences of the characters that are named: C0 and C1 controls,
// noncharacters (U+FDD0 to U+FDEF, and the last two of every plane), and
// the line and paragraph separators.
Named namedAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned b0 = byte(0);
  if (b0 < 0x20 || b0 == 0x7F) return {1, b0, "control character"};
  if (b0 == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) {
    return {2, byte(1), "control character"};
  }
  if (b0 == 0xEF && byte(1) == 0xB7 && byte(2) >= 0x90 && byte(2) <= 0xAF) {
    return {3, 0xFDD0 + (byte(2) - 0x90), "noncharacter"};
  }
  if (b0 == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) {
    return {3, 0xFFFE + (byte(2) - 0xBE), "noncharacter"};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && (byte(1) & 0x0F) == 0x0F && byte(2) == 0xBF &&
      (byte(3) == 0xBE || byte(3) == 0xBF)) {
    const char32_t plane = (b0 & 0x07u) << 2 | (byte(1) >> 4 & 0x03u);
    return {4, plane << 16 | (0xFFFE + (byte(3) - 0xBE)), "noncharacter"};
  }
  if (b0 == 0xE2 && byte(1) == 0x80 && byte(2) == 0xA8) {
    return {3, 0x2028, "line separator"};
  }
  if (b0 == 0xE2 && byte(1) == 0x80 && byte(2) == 0xA9) {
    return {3, 0x2029, "paragraph separator"};
  }
  return {};
}

std::string hexDigits(char32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4) {
    text[static_cast<std::size_t>(k)] = hexDigit(value, true);
  }
  return text;
}

// \xHH for controls, as every format names them; \uHHHH or \UHHHHHHHH for
// the others.
std::string nameOf(const Named& named) {
  if (named.code < 0xA0) return "\\x" + hexDigits(named.code, 2);
  if (named.code <= 0xFFFF) return "\\u" + hexDigits(named.code, 4);
  return "\\U" + hexDigits(named.code, 8);
}

// Appends a name the page gives in place of what was typed: in markup, in
// a box that says what it is, so that a screen reader too tells it from the
// same text typed; elsewhere as the name alone.
void appendNamed(std::string& out, const std::string& name,
                 const std::string& what, bool markup) {
  if (!markup) {
    out += name;
    return;
  }
  out += "<abbr class=\"named\" role=\"img\" title=\"" + what +
         "\" aria-label=\"" + what + "\">" + name + "</abbr>";
}

// Appends a typed word escaped, its named characters named (in markup, or
// as plain text), and its direction controls balanced: a closing one with
// nothing of the word's own to close is left out, and whatever the word
// leaves open is closed at its end, so that it cannot end or reach past an
// isolate around it.
// NOLINTNEXTLINE(readability-function-size): split with the page writer
void appendWord(std::string& out, std::string_view text, bool markup,
                const StrayBytes& stray = {}) {
  DirectionBalance balance;
  auto nextStray = stray.begin();
  for (std::size_t i = 0; i < text.size();) {
    if (nextStray != stray.end() && *nextStray == i) {
      // A byte that was not valid in the encoding, which the decoder named.
      const std::string name(text.substr(i, 4));
      appendNamed(out, name, "byte 0x" + name.substr(2) + ", not a character",
                  markup);
      i += name.size();
      ++nextStray;
      continue;
    }
    const Named named = namedAt(text, i);
    if (named.length != 0) {
      const int digits = named.code > 0xFFFFF ? 6 : named.code > 0xFFFF ? 5 : 4;
      appendNamed(
          out, nameOf(named),
          std::string(named.kind) + " U+" + hexDigits(named.code, digits),
          markup);
      i += named.length;
      continue;
    }
    // Combining marks from U+0300 on, whose UTF-8 leads with 0xCC or more.
    std::size_t marks = 0;
    const std::size_t end =
        markup && static_cast<unsigned char>(text[i]) >= 0xCC
            ? marksEnd(text, i, marks)
            : i;
    if (marks > kMarksShown) {
      std::size_t shown = i;
      for (std::size_t m = 0; m < kMarksShown; ++m) {
        shown += utf8SequenceAt(text, shown);
      }
      out.append(text.substr(i, shown - i));
      const std::string more = std::to_string(marks - kMarksShown);
      appendNamed(out, "+" + more, more + " more combining marks, not shown",
                  markup);
      i = end;
      continue;
    }
    if (end > i) {
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    // The marks (U+200E, U+200F, U+061C) open and end nothing: they are
    // letters, kept as typed.
    const DirectionControl control = directionControlAt(text, i);
    if (control != DirectionControl::kNone &&
        control != DirectionControl::kMark) {
      if (balance.take(control)) out.append(text.substr(i, 3));
      i += 3;
      continue;
    }
    switch (text[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += text[i];
        break;
    }
    ++i;
  }
  out += balance.closers();
}

}  // namespace

std::string grouped(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) text += ',';
    text += digits[k];
  }
  return text;
}

std::string countedGrouped(std::uint64_t count, const char* one,
                           const char* more) {
  return grouped(count) + " " + inNumber(count, one, more);
}

void appendHtmlText(std::string& out, std::string_view text) {
  appendWord(out, text, /*markup=*/false);
}

void appendHtmlWord(std::string& out, std::string_view word,
                    const StrayBytes& stray) {
  // A word with combining marks has their ink clipped to its own lines.
  bool marks = false;
  for (std::size_t i = 0; i < word.size() && !marks; ++i) {
    std::size_t count = 0;
    if (static_cast<unsigned char>(word[i]) >= 0xCC) marksEnd(word, i, count);
    marks = count > 0;
  }
  out += marks ? "<bdi class=\"marks\">" : "<bdi>";
  appendWord(out, word, /*markup=*/true, stray);
  out += "</bdi>";
}

void appendIsolatedText(std::string& out, std::string_view word) {
  out += kFirstStrongIsolate;
  appendWord(out, word, /*markup=*/false);
  out += kPopIsolate;
}

}  // namespace voruvezirud
