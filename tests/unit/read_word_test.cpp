// A word is read as `in >> word` reads it, whatever its length: the same
// bytes, the same whitespace left unread and the same stream state, which
// is how the end of input is told apart from an answer.
#include "questionnaire/read_word.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

namespace voruvezirud {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();

struct WordCase {
  const char* what;
  std::string input;
  std::string word;
  // The next byte left in the stream, or kEnd.
  int next;
  bool eof;
  bool fail;
};

// The bytes of a word of the given length: no whitespace, no zero byte,
// every piece different, so that a piece out of place shows.
std::string longWord(std::size_t length) {
  std::string word(length, 'a');
  for (std::size_t k = 0; k < length; ++k) {
    word[k] = static_cast<char>('a' + (k / 4096 + k) % 26);
  }
  return word;
}

TEST(ReadWord, TakesOneWordAndLeavesTheStreamAsTheOperatorDoes) {
  const std::string piece = longWord(kWordPieceBytes);
  const std::string pieces = longWord(2 * kWordPieceBytes + 3);
  const WordCase cases[] = {
      {"leading space", "  Anna Berg", "Anna", ' ', false, false},
      {"leading tab", "\tAnna\n", "Anna", '\n', false, false},
      {"leading line feed", "\nAnna\n", "Anna", '\n', false, false},
      {"leading vertical tab", "\vAnna\n", "Anna", '\n', false, false},
      {"leading form feed", "\fAnna\n", "Anna", '\n', false, false},
      {"leading carriage return", "\r\nAnna\r\n", "Anna", '\r', false, false},
      {"every kind at once", " \t\n\v\f\rAnna\tx", "Anna", '\t', false, false},
      {"word at the end without a line break", "\nBerg", "Berg", kEnd, true,
       false},
      {"empty input", "", "", kEnd, true, true},
      {"only whitespace", " \t\r\n \n", "", kEnd, true, true},
      {"high bytes and Ctrl-Z are word bytes", "\x80\xff\x1a\xc3\xa9 y",
       "\x80\xff\x1a\xc3\xa9", ' ', false, false},
      {"word of exactly one piece, then a line break", piece + "\nBerg", piece,
       '\n', false, false},
      {"word of exactly one piece at the end", " " + piece, piece, kEnd, true,
       false},
      {"word of several pieces, then a line break", pieces + "\r\nBerg", pieces,
       '\r', false, false},
      {"word of several pieces at the end", pieces, pieces, kEnd, true, false},
      {"word of two whole pieces at the end",
       pieces.substr(0, 2 * piece.size()), pieces.substr(0, 2 * piece.size()),
       kEnd, true, false},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.input);
    in.imbue(std::locale::classic());
    std::string word;
    readWord(in, word);
    EXPECT_TRUE(word == c.word)
        << "got " << word.size() << " bytes, expected " << c.word.size();
    EXPECT_EQ(in.eof(), c.eof);
    EXPECT_EQ(in.fail(), c.fail);

    // The state is the one the plain operator leaves on the same input.
    std::istringstream plain(c.input);
    plain.imbue(std::locale::classic());
    std::string plain_word;
    plain >> plain_word;
    EXPECT_EQ(in.rdstate(), plain.rdstate());

    in.clear();
    EXPECT_EQ(in.get(), c.next);
  }
}

// A huge word is held once: the joined string has no room to spare.
TEST(ReadWord, HugeWordTakesNoMoreRoomThanItsLength) {
  const std::string word = longWord(5 * kWordPieceBytes / 2);
  std::istringstream in(word + "\n");
  std::string read;
  readWord(in, read);
  EXPECT_TRUE(read == word);
  EXPECT_EQ(read.capacity(), word.size());
}

// The questionnaire reads its fields one after another from one stream.
TEST(ReadWord, ReadsConsecutiveWords) {
  const std::string huge = longWord(kWordPieceBytes + 1);
  std::istringstream in("13/12/2026\n" + huge + "\nBerg 02/05/1980");
  std::string words[4];
  for (std::string& w : words) readWord(in, w);
  EXPECT_EQ(words[0], "13/12/2026");
  EXPECT_TRUE(words[1] == huge);
  EXPECT_EQ(words[2], "Berg");
  EXPECT_EQ(words[3], "02/05/1980");
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.fail());
}

}  // namespace
}  // namespace voruvezirud
