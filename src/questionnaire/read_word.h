// Reads one whitespace-delimited word of any length, holding it in memory
// about once while it is read.
#ifndef VORUVEZIRUD_QUESTIONNAIRE_READ_WORD_H_
#define VORUVEZIRUD_QUESTIONNAIRE_READ_WORD_H_

#include <cstddef>
#include <istream>
#include <string>

namespace voruvezirud {

// A word longer than this is read in pieces of this size.
constexpr std::size_t kWordPieceBytes = std::size_t{1} << 20;

// Does what `in >> word` does, with the same result and the same stream
// state: skips the whitespace of the stream's locale, takes the bytes up to
// the next whitespace or the end of input and leaves that whitespace unread;
// failbit when no word was there. A huge word, though, grows no buffer by
// doubling: it is read in pieces and joined once into a string of exactly
// its length, so its peak memory is about the word and one piece, not twice
// the word.
void readWord(std::istream& in, std::string& word);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_QUESTIONNAIRE_READ_WORD_H_
