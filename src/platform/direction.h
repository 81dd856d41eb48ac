// The direction of typed text amid the programs' own: which characters run
// right to left or steer the direction of the text around them, and the
// isolation and balance that keep a typed word from moving or reversing
// what stands beside it in a line.
#ifndef VORUVEZIRUD_PLATFORM_DIRECTION_H_
#define VORUVEZIRUD_PLATFORM_DIRECTION_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace voruvezirud {

// What a direction control does, by Unicode's bidirectional algorithm.
enum class DirectionControl {
  kNone,
  // U+200E, U+200F and U+061C: a left-to-right, right-to-left or Arabic
  // letter mark, a letter that shows as nothing.
  kMark,
  // U+202A, U+202B, U+202D and U+202E open an embedding or override; U+202C
  // (PDF) ends the last one.
  kEmbedding,
  kEmbeddingEnd,
  // U+2066 to U+2068 open an isolate; U+2069 (PDI) ends the last one, with
  // every embedding opened within it.
  kIsolate,
  kIsolateEnd,
};

// The control that a character is, or kNone.
DirectionControl directionControlOf(char32_t code);

// The control whose UTF-8 sequence starts at text[at], or kNone.
DirectionControl directionControlAt(std::string_view text, std::size_t at);

// Whether the character runs right to left, or raises the level of the
// text around it in a left-to-right line: Unicode's bidirectional classes
// R (Hebrew letters, U+200F among them), AL (Arabic letters, U+061C) and AN
// (Arabic digits), by a table that the build makes from Unicode's data.
bool isRightToLeft(char32_t code);

// The embeddings, overrides and isolates that a text opens, taken in order.
class DirectionBalance {
 public:
  // Notes a control of the text; false for an end with nothing of the
  // text's own to end, which would end what stands around the text.
  bool take(DirectionControl control);
  // What ends whatever the text leaves open, innermost first: a PDF for
  // each embedding or override, a PDI for each isolate. Empty for text that
  // leaves none open, as almost all does.
  std::string closers() const;

 private:
  // 'E' for an embedding or override, 'I' for an isolate, as they open.
  std::string open_;
};

// What closes the embeddings, overrides and isolates that the UTF-8 text
// leaves open (DirectionBalance's closers). Added after a text, it keeps a
// typed U+202E from reversing the rest of the line.
std::string directionClosers(std::string_view text);

// The UTF-8 text as a line shows it among other fields or words: where it
// holds a right-to-left character or a direction control, between U+2068
// FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, its own controls
// balanced (an end with nothing to end left out, what it leaves open
// closed), so that the text takes its direction from its own first letter
// and neither moves nor is moved by what stands beside it; any other text
// as it is.
std::string directionIsolated(std::string_view text);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_DIRECTION_H_
