// The page's text helpers: escaping, named characters and balanced
// direction controls.
#include "export/html/page_text.h"

#include <algorithm>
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

// Appends the name of a byte that was not valid in the encoding, which
// the decoder named \xHH at the start of `name`; returns the name's length.
std::size_t appendStray(std::string& out, std::string_view name, bool markup) {
  const std::string shown(name.substr(0, 4));
  appendNamed(out, shown, "byte 0x" + shown.substr(2) + ", not a character",
              markup);
  return shown.size();
}

// Appends the name of the character at text[i] when it is one that the
// page names; returns its length, or 0 when it is not one of them.
std::size_t appendNamedAt(std::string& out, std::string_view text,
                          std::size_t i, bool markup) {
  const Named named = namedAt(text, i);
  if (named.length == 0) return 0;
  const int digits = named.code > 0xFFFFF ? 6 : named.code > 0xFFFF ? 5 : 4;
  appendNamed(out, nameOf(named),
              std::string(named.kind) + " U+" + hexDigits(named.code, digits),
              markup);
  return named.length;
}

// In markup, appends the run of combining marks at text[i], its first
// kMarksShown marks and the count of the rest; returns the run's length,
// or 0 when none starts there. Elsewhere the marks are bytes like others.
std::size_t appendMarks(std::string& out, std::string_view text, std::size_t i,
                        bool markup) {
  // Combining marks from U+0300 on, whose UTF-8 leads with 0xCC or more.
  if (!markup || static_cast<unsigned char>(text[i]) < 0xCC) return 0;
  std::size_t marks = 0;
  const std::size_t end = marksEnd(text, i, marks);
  if (marks <= kMarksShown) {
    out.append(text.substr(i, end - i));
    return end - i;
  }
  std::size_t shown = i;
  for (std::size_t m = 0; m < kMarksShown; ++m) {
    shown += utf8SequenceAt(text, shown);
  }
  out.append(text.substr(i, shown - i));
  const std::string more = std::to_string(marks - kMarksShown);
  appendNamed(out, "+" + more, more + " more combining marks, not shown",
              markup);
  return end - i;
}

// Appends the direction control at text[i] where it opens something or
// closes what the word opened, and leaves out one that closes nothing of
// the word's own; returns its length, or 0 when none is there. The marks
// (U+200E, U+200F, U+061C) open and end nothing: they are letters, kept as
// typed.
std::size_t appendDirectionControl(std::string& out, std::string_view text,
                                   std::size_t i, DirectionBalance& balance) {
  const DirectionControl control = directionControlAt(text, i);
  if (control == DirectionControl::kNone ||
      control == DirectionControl::kMark) {
    return 0;
  }
  if (balance.take(control)) out.append(text.substr(i, 3));
  return 3;
}

// Appends a typed word escaped, its named characters named (in markup, or
// as plain text), and its direction controls balanced: a closing one with
// nothing of the word's own to close is left out, and whatever the word
// leaves open is closed at its end, so that it cannot end or reach past an
// isolate around it.
void appendWord(std::string& out, std::string_view text, bool markup,
                const StrayBytes& stray = {}) {
  DirectionBalance balance;
  auto nextStray = stray.begin();
  for (std::size_t i = 0; i < text.size();) {
    if (nextStray != stray.end() && *nextStray == i) {
      i += appendStray(out, text.substr(i), markup);
      ++nextStray;
      continue;
    }
    std::size_t taken = appendNamedAt(out, text, i, markup);
    if (taken == 0) taken = appendMarks(out, text, i, markup);
    if (taken == 0) taken = appendDirectionControl(out, text, i, balance);
    if (taken == 0) {
      appendEscaped(out, text[i]);
      taken = 1;
    }
    i += taken;
  }
  out += balance.closers();
}

}  // namespace

void appendEscaped(std::string& out, char c) {
  switch (c) {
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
      out += c;
      break;
  }
}

void appendHtmlText(std::string& out, std::string_view text) {
  // Printable ASCII without the five holds nothing to escape, name or
  // balance, such as most of the page's own words: it goes as it is.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' &&
           c != '"' && c != '\'';
  });
  if (plain) {
    out.append(text);
    return;
  }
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
