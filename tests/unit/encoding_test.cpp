// The typed words' decoding: UTF-8's strict check, the control characters
// named by value, and the platform's converters.
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text.h"

namespace voruvezirud {
namespace {

TEST(WordDecoder, Utf8IsCheckedStrictly) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string shown;
    std::size_t badAt;
  };
  const Case cases[] = {
      {"Zo\xC3\xAB", true, "Zo\xC3\xAB", 0},
      {"\xF0\x9F\x8D\xBA\xE2\x82\xAC", true, "\xF0\x9F\x8D\xBA\xE2\x82\xAC", 0},
      {"a\xC3", false, "a\\xC3", 1},
      {"\xC0\xAF", false, "\\xC0\\xAF", 0},
      {"ab\xE0\x80\xAF", false, "ab\\xE0\\x80\\xAF", 2},
      {"\xED\xA0\x80", false, "\\xED\\xA0\\x80", 0},
      {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80", 0},
      {"\xE2\x82", false, "\\xE2\\x82", 0},
      {"ok\xFF\xC3\xAB", false, "ok\\xFF\xC3\xAB", 2},
  };
  for (const Case& c : cases) {
    std::string shown;
    std::size_t badAt = 0;
    EXPECT_EQ(utf8Decoder().toUtf8(c.bytes, shown, badAt), c.valid) << c.shown;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(badAt, c.badAt) << c.shown;
  }
}

TEST(WordDecoder, NamesControlCharactersOfBothKinds) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"An\x1B[Ana\x7F", "An\\x1B[Ana\\x7F"},
      {"a\xC2\x80"
       "b\xC2\x9B\xC2\x9F",
       "a\\x80b\\x9B\\x9F"},
      // U+00A0 and U+00E9 are no control characters.
      {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(withControlsNamed(c.text), c.shown);
}

TEST(WordDecoder, ConvertsCodePages) {
  struct Case {
    const char* encoding;
    std::string bytes;
    bool valid;
    std::string shown;
  };
  const Case cases[] = {
      {"CP1252", "Zo\xEB\x80", true, "Zo\xC3\xAB\xE2\x82\xAC"},
      {"CP1252", "a\x81z", false, "a\\x81z"},
      {"CP437", "M\x81ller", true, "M\xC3\xBCller"},
      {"CP850", "\x9D", true, "\xC3\x98"},
      {"ISO-8859-1", "\x80\xFF", true, "\xC2\x80\xC3\xBF"},
      {"UTF-8", "\xEB", false, "\\xEB"},
#ifndef _WIN32
      // iconv's alone: on Windows the exporter knows the code pages only.
      // glibc gives code points past U+10FFFF 5- and 6-byte sequences that
      // are no UTF-8: the character's bytes are named instead.
      {"UCS-4", std::string("\0\0\0A\x7F\xFF\xFF\xFF\0\0\0B", 12), false,
       "A\\x7F\\xFF\\xFF\\xFFB"},
      {"WCHAR_T", std::string("\xFF\xFF\xFF\x7F\xE9\0\0\0", 8), false,
       "\\xFF\\xFF\\xFF\\x7F\xC3\xA9"},
      // A stateful encoding: its escape sequences are ASCII bytes.
      {"ISO-2022-JP", "\x1B$B4A;z\x1B(B", true, "\xE6\xBC\xA2\xE5\xAD\x97"},
      {"ISO-2022-JP", "Anna", true, "Anna"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    std::string reason;
    const std::unique_ptr<WordDecoder> decoder =
        makeDecoder(c.encoding, &reason);
    ASSERT_TRUE(decoder) << reason;
    EXPECT_EQ(decoder->name(), c.encoding);
    std::string shown;
    std::size_t badAt = 0;
    EXPECT_EQ(decoder->toUtf8(c.bytes, shown, badAt), c.valid);
    EXPECT_EQ(shown, c.shown);
  }
  std::string reason;
  EXPECT_FALSE(makeDecoder("NO-SUCH-ENCODING", &reason));
  EXPECT_NE(reason.find("NO-SUCH-ENCODING"), std::string::npos);
  // iconv takes an empty name for the locale's encoding, which no message
  // could then name.
  EXPECT_FALSE(makeDecoder("", &reason));
  EXPECT_EQ(reason, "unknown encoding \"\"");
}

}  // namespace
}  // namespace voruvezirud
