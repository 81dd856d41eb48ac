#include "questionnaire/read_word.h"

#include <iomanip>
#include <locale>
#include <utility>
#include <vector>

namespace voruvezirud {
namespace {

// True when the word goes on after a full piece: the next byte is there and
// is not whitespace. At the end of input this sets eofbit, as reading the
// word to its end would have.
bool continuesAfterPiece(std::istream& in) {
  const std::istream::int_type next = in.peek();
  if (next == std::istream::traits_type::eof()) return false;
  const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
  return !ctype.is(std::ctype_base::space,
                   std::istream::traits_type::to_char_type(next));
}

// Copies the pieces into one string of exactly their length and lets each
// piece go as soon as it is copied: where the allocator hands large blocks
// back at once, as glibc does with its first ones and Windows with all, the
// word is held about once while it is joined.
void joinPieces(std::vector<std::string>& pieces, std::string& word) {
  std::size_t length = 0;
  for (const std::string& piece : pieces) length += piece.size();
  word.clear();
  word.reserve(length);
  for (std::string& piece : pieces) {
    word += piece;
    std::string().swap(piece);
  }
}

}  // namespace

void readWord(std::istream& in, std::string& word) {
  // A word that fits one piece, which is every ordinary word, is read as
  // `in >> word` would read it.
  in >> std::setw(static_cast<int>(kWordPieceBytes)) >> word;
  if (!in || word.size() < kWordPieceBytes || !continuesAfterPiece(in)) {
    return;
  }
  std::vector<std::string> pieces;
  pieces.push_back(std::move(word));
  do {
    // Reserved whole, so that a piece is filled in place without regrowing.
    std::string piece;
    piece.reserve(kWordPieceBytes);
    in >> std::setw(static_cast<int>(kWordPieceBytes)) >> piece;
    pieces.push_back(std::move(piece));
  } while (pieces.back().size() == kWordPieceBytes && continuesAfterPiece(in));
  joinPieces(pieces, word);
}

}  // namespace voruvezirud
