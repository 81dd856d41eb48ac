// Small helpers for text that both programs show and the reader checks:
// UTF-8, the classic whitespace, and bytes named as \xHH.
#ifndef VORUVEZIRUD_PLATFORM_TEXT_H_
#define VORUVEZIRUD_PLATFORM_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace voruvezirud {

// The classic C locale's whitespace, which ends a typed word; without the
// vertical tab and the form feed where pageBreaks is false, as around the
// line of a credential's file, where no editor puts them and a credential
// holding one is refused rather than trimmed.
constexpr bool isSpace(unsigned char c, bool pageBreaks = true) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
         (pageBreaks && (c == '\v' || c == '\f'));
}

// An ASCII digit, whatever the locale.
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The line end of the platform's text files: CR LF on Windows.
#ifdef _WIN32
inline constexpr char kTextLineEnd[] = "\r\n";
#else
inline constexpr char kTextLineEnd[] = "\n";
#endif

// Appends the text with each LF as CR LF, as Windows' text files and
// consoles take line ends.
void appendWithCrLf(std::string& out, std::string_view text);

// The text with ASCII letters in upper or lower case and every other byte
// as it is: for names and schemes that are ASCII by rule.
std::string asciiUpper(std::string_view text);
std::string asciiLower(std::string_view text);

// A hex digit of the low four bits of value, in lower or upper case: the
// one table of them.
constexpr char hexDigit(unsigned value, bool upper = false) {
  return "0123456789abcdef0123456789ABCDEF"[(value & 15u) + (upper ? 16u : 0u)];
}

// The text percent-encoded: each byte but RFC 3986's unreserved ones
// (letters, digits, '-', '.', '_', '~') and those in alsoKept as %HH, in
// upper case, as a form value (application/x-www-form-urlencoded) or a
// URL's query value wants.
std::string percentEncoded(std::string_view text, std::string_view alsoKept);

// The bytes in base64, in the URL's alphabet or the standard one, with or
// without its padding.
std::string base64Of(std::string_view bytes, bool urlAlphabet, bool padded);

// Converts typed words from the input encoding to UTF-8.
class WordDecoder {
 public:
  virtual ~WordDecoder() = default;
  // The encoding's name for messages, as iconv spells it.
  virtual const std::string& name() const = 0;
  // Appends the bytes in UTF-8 to out. A byte that cannot be converted is
  // appended as the four characters \xHH, so nothing is lost or replaced
  // silently; the first such byte's index goes to badAt and the result is
  // false.
  virtual bool toUtf8(std::string_view bytes, std::string& out,
                      std::size_t& badAt) const = 0;
};

// Checks that words already are UTF-8, strictly: no overlong forms,
// surrogates or code points past U+10FFFF.
const WordDecoder& utf8Decoder();

// How UTF-8 is decoded: the one decoder, in one of two modes.
enum class Utf8Mode {
  // Only the shortest form, no surrogates, nothing past U+10FFFF: what a
  // typed word must be to be taken as UTF-8. A byte that starts no such
  // sequence has the length 0.
  kStrict,
  // A lead byte takes as many bytes after it as it claims, whatever they
  // are, and a byte that leads no sequence (or one cut short) is a code point
  // of its own: for text that is known to be valid, or whose invalid bytes
  // are to be shown one by one rather than refused.
  kLenient,
};

// The code point at text[at] (text[at] itself where the length is 0 or 1),
// and in length its length in bytes as the mode takes them.
char32_t decodeUtf8At(std::string_view text, std::size_t at,
                      std::size_t& length, Utf8Mode mode);

// The length of the strictly valid UTF-8 sequence at text[at], or 0.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// Whether the text is UTF-8 by that same strict check.
bool isValidUtf8(std::string_view text);

// A byte as the four characters \xHH (its value in upper-case hex): how the
// programs show a byte that they cannot show as itself.
std::string namedByte(unsigned char byte);

// The UTF-8 text with each control character named by its value: C0 (below
// 0x20, and 0x7F) and C1 (U+0080 to U+009F, such as the 8-bit CSI U+009B).
// A terminal would act on one, and FHIR text cannot hold one, yet nothing
// typed may be dropped.
std::string withControlsNamed(std::string_view text);

// Text from outside the program (a server's words, say) as a message shows
// it: a byte that is not UTF-8 and each control character as \xHH, so that
// it cannot act on the terminal. `text` is its start and `length` its whole
// length in bytes: a text cut short ends with a note of its length.
std::string shownOutsideText(std::string_view text, std::size_t length);

// A text as a C string literal's body (\n \r \t \\ \" and \xHH for other
// control bytes), cut after about 40 characters with "..." when longer.
std::string quoteExpected(std::string_view text);

// The words that go with a count: `one` for 1, `more` for any other count,
// the one rule of number in every message and on the page.
const char* inNumber(std::uint64_t count, const char* one, const char* more);

// A count with its noun in the count's number: "1 report", "2 reports".
std::string counted(std::uint64_t count, const char* one, const char* more);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_TEXT_H_
