// A typed word escaped for the page, its named characters boxed and its
// direction controls balanced.
#include "export/html/page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace voruvezirud {
namespace {

TEST(PageText, EscapesMarkupAndNamesControls) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img/src=x/onerror=alert(1)>",
       "&quot;&gt;&lt;img/src=x/onerror=alert(1)&gt;"},
      {"O'Neill&Co", "O&#39;Neill&amp;Co"},
      // Each alone in a text otherwise plain, and DEL.
      {"O'Neill", "O&#39;Neill"},
      {"a\"b", "a&quot;b"},
      {"a>b", "a&gt;b"},
      {"a<b", "a&lt;b"},
      {"a&b", "a&amp;b"},
      {"a\x7f", "a\\x7F"},
      // Text that looks like an entity stays that text.
      {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
      {"Ed\x1b[31m\x7f", "Ed\\x1B[31m\\x7F"},
      // A C1 control by its value, as the other formats name it; other
      // letters untouched.
      {"a\xc2\x9b"
       "b",
       "a\\x9Bb"},
      {"Zo\xc3\xab \xc2\xa0\xe4\xb8\xad", "Zo\xc3\xab \xc2\xa0\xe4\xb8\xad"},
      // Noncharacters by their code points, in both planes' forms; the
      // characters beside them untouched.
      {"a\xef\xb7\x90\xef\xb7\xaf\xef\xb7\xb0", "a\\uFDD0\\uFDEF\xef\xb7\xb0"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "\\uFFFE\\uFFFF\xef\xbf\xbd"},
      {"\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf\xf0\x9f\x98\x80",
       "\\U0001FFFE\\U0010FFFF\xf0\x9f\x98\x80"},
      // The separators that would end a title's isolate.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u2028b\\u2029"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendHtmlText(out, c.typed);
    EXPECT_EQ(out, c.shown) << c.typed;
  }
}

// A typed word in the page's text is a <bdi> whose direction controls are
// balanced: a closing one with nothing of the word's to close would end the
// isolate around it, and one left open would reach the words after it.
TEST(PageText, WordsAreIsolatedAndTheirDirectionControlsBalanced) {
  constexpr char kRlo[] = "\xe2\x80\xae";
  constexpr char kPdf[] = "\xe2\x80\xac";
  constexpr char kRli[] = "\xe2\x81\xa7";
  constexpr char kPdi[] = "\xe2\x81\xa9";
  struct Case {
    std::string typed;
    std::string shown;
  };
  const Case cases[] = {
      {"Anna", "Anna"},
      {std::string("Anna") + kRlo, std::string("Anna") + kRlo + kPdf},
      // Closers of nothing are left out.
      {std::string("x") + kPdi + kPdf + "y", "xy"},
      // An isolate's end closes the embeddings opened inside it; what stays
      // open closes innermost first.
      {std::string(kRli) + "a" + kRlo + "b" + kPdi + kRli + kRlo,
       std::string(kRli) + "a" + kRlo + "b" + kPdi + kRli + kRlo + kPdf + kPdi},
      // A PDF does not close an isolate.
      {std::string(kRli) + kPdf, std::string(kRli) + kPdi},
  };
  for (const Case& c : cases) {
    std::string word;
    appendHtmlWord(word, c.typed);
    EXPECT_EQ(word, "<bdi>" + c.shown + "</bdi>") << c.typed;
    std::string title;
    appendIsolatedText(title, c.typed);
    EXPECT_EQ(title, "\xe2\x81\xa8" + c.shown + kPdi) << c.typed;
  }
}

// A named character is marked and says what it is, so that it cannot pass
// for the same text typed; where no markup can go, it is only named.
TEST(PageText, NamedCharactersAreMarkedInTheText) {
  std::string word;
  appendHtmlWord(word, "Ed\x01<\xef\xbf\xbf");
  EXPECT_EQ(
      word,
      "<bdi>Ed<abbr class=\"named\" role=\"img\" title=\"control character "
      "U+0001\" aria-label=\"control character U+0001\">\\x01</abbr>&lt;"
      "<abbr class=\"named\" role=\"img\" title=\"noncharacter U+FFFF\" "
      "aria-label=\"noncharacter U+FFFF\">\\uFFFF</abbr></bdi>");
  std::string plane;
  appendHtmlWord(plane, "\xf0\x9f\xbf\xbf\xf4\x8f\xbf\xbe");
  EXPECT_NE(plane.find("title=\"noncharacter U+1FFFF\""), std::string::npos)
      << plane;
  EXPECT_NE(plane.find("title=\"noncharacter U+10FFFE\""), std::string::npos)
      << plane;
  std::string typed;
  appendHtmlWord(typed, "Ed\\x01");
  EXPECT_EQ(typed, "<bdi>Ed\\x01</bdi>");
  std::string title;
  appendIsolatedText(title, "Ed\x01");
  EXPECT_EQ(title,
            "\xe2\x81\xa8"
            "Ed\\x01\xe2\x81\xa9");
}

}  // namespace
}  // namespace voruvezirud
