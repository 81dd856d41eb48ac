// The page writer: markup from literals alone, texts escaped, numbers in
// their named forms, and the page handed on in pieces.
#include "export/html/page_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace voruvezirud {
namespace {

// Whether `writer << value` compiles.
template <typename Writer, typename Value, typename = void>
struct Streams : std::false_type {};
template <typename Writer, typename Value>
struct Streams<
    Writer, Value,
    std::void_t<decltype(std::declval<Writer&>() << std::declval<Value>())>>
    : std::true_type {};

// What could carry a typed word or a number in the wrong form as markup
// does not compile; a literal and markup built by the same calls do.
template <typename Writer>
constexpr bool kOnlyLiteralsStream =
    Streams<Writer, const char (&)[4]>::value&&
        Streams<Writer, const Markup&>::value &&
    !Streams<Writer, const std::string&>::value &&
    !Streams<Writer, std::string_view>::value &&
    !Streams<Writer, const char*>::value && !Streams<Writer, char>::value &&
    !Streams<Writer, int>::value && !Streams<Writer, std::uint64_t>::value;
static_assert(kOnlyLiteralsStream<Page>, "the page takes literals alone");
static_assert(kOnlyLiteralsStream<Markup>, "markup takes literals alone");

TEST(PageWriter, EachCallWritesItsOwnForm) {
  struct Case {
    const char* name;
    void (*write)(Markup&);
    const char* written;
  };
  const Case cases[] = {
      {"literal", [](Markup& m) { m << "<p class=\"a\">'&"; },
       "<p class=\"a\">'&"},
      {"text", [](Markup& m) { m.text("<a href='x'>&\x01"); },
       "&lt;a href=&#39;x&#39;&gt;&amp;\\x01"},
      {"escaped", [](Markup& m) { m.escaped("O'Neill<"); },
       "<bdi>O&#39;Neill&lt;</bdi>"},
      {"isolated", [](Markup& m) { m.isolated("a\"b"); },
       "\xe2\x81\xa8"
       "a&quot;b\xe2\x81\xa9"},
      {"count", [](Markup& m) { m.count(1234567); }, "1,234,567"},
      {"number", [](Markup& m) { m.number(1234567).number(-12); },
       "1234567-12"},
      {"tenths", [](Markup& m) { m.tenths(1234).tenths(1230).tenths(5); },
       "123.41230.5"},
      {"counted",
       [](Markup& m) {
         m.counted(1, " client", " clients")
             .counted(2000, " client", " clients");
       },
       "1 client2,000 clients"},
      {"either",
       [](Markup& m) { m.either(true, "a", "b").either(false, "a", "b"); },
       "ab"},
  };
  for (const Case& c : cases) {
    Markup markup;
    c.write(markup);
    EXPECT_EQ(markup.str(), c.written) << c.name;
    std::ostringstream out;
    Page page(out);
    page << markup;
    page.flush();
    EXPECT_EQ(out.str(), c.written) << c.name;
  }
}

TEST(PageWriter, CountsGroupThousands) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},        {1000, "1,000"},
      {20000, "20,000"}, {524344, "524,344"}, {1234567, "1,234,567"}};
  for (const auto& [count, shown] : cases) EXPECT_EQ(grouped(count), shown);
}

// The page goes to its stream as it grows, not held whole to the end.
TEST(PageWriter, PageIsHandedOnInPieces) {
  std::ostringstream out;
  Page page(out);
  const std::string line(1023, 'x');
  std::string whole;
  for (int k = 0; k < 600; ++k) {
    page.text(line) << "\n";
    whole += line + "\n";
  }
  EXPECT_GT(out.str().size(), 256u * 1024) << "nothing handed on yet";
  EXPECT_LT(out.str().size(), whole.size());
  page.flush();
  EXPECT_EQ(out.str(), whole);
}

}  // namespace
}  // namespace voruvezirud
