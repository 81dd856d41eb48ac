// The page's writer, typed so that its markup is safe by construction:
// markup only from string literals, a text made at run time only through an
// escaping call, and numbers only through named calls (a count with its
// thousands grouped, a coordinate or a report's number without). A typed
// word streamed as markup, or a number in the wrong form, does not compile.
#ifndef VORUVEZIRUD_EXPORT_HTML_PAGE_WRITER_H_
#define VORUVEZIRUD_EXPORT_HTML_PAGE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "export/html/page_text.h"
#include "platform/text.h"

namespace voruvezirud {

// A count with a comma between thousands, as a reader takes it in at a
// glance: "20,000".
std::string grouped(std::uint64_t count);

// A length in tenths of a unit as SVG takes it: "123" or "123.4".
std::string tenthsText(std::int64_t value);

// Markup or the page's own words, from a string literal and nothing else:
// it converts from a literal alone, never from a pointer or a string made
// at run time, so a table of the page's words holds these too.
class Literal {
 public:
  // Implicit, so that a literal is written as itself: page << "<p>".
  template <std::size_t N>
  constexpr Literal(const char (&literal)[N]) : text_(literal, N - 1) {}

  constexpr std::string_view view() const { return text_; }

 private:
  std::string_view text_;
};

class Markup;

// The typed calls that the page and the markup built before it share; each
// returns the writer, so that calls chain. Self is the writer itself.
template <typename Self>
class HtmlWriter {
 public:
  Self& operator<<(Literal markup) { return put(markup.view()); }
  // Markup built before, by the same calls.
  Self& operator<<(const Markup& built);
  // The first literal when `first` holds, else the second: "client" or
  // "clients", a separator or none.
  Self& either(bool first, Literal yes, Literal no) {
    return put(first ? yes.view() : no.view());
  }
  // A count and its words in the count's number: "1 client", "2,000
  // clients" (the words as given, with their space).
  Self& counted(std::uint64_t n, Literal one, Literal more) {
    count(n);
    return wordsFor(n, one, more);
  }
  // The words in the number of a count shown before them some other way:
  // " day" after 1, " days" after any other.
  Self& wordsFor(std::uint64_t n, Literal one, Literal more) {
    return put(inNumber(n, one.view().data(), more.view().data()));
  }
  // A count, its thousands grouped: "20,000".
  Self& count(std::uint64_t n) { return put(grouped(n)); }
  // A number as digits alone, as markup and a reader of a report's number
  // take it: a coordinate, a score, a report's number, "-3".
  template <typename Number,
            typename = std::enable_if_t<std::is_integral<Number>::value &&
                                        !std::is_same<Number, bool>::value>>
  Self& number(Number n) {
    return put(std::to_string(n));
  }
  // A coordinate in tenths of a unit: "123" or "123.4".
  Self& tenths(std::int64_t value) { return put(tenthsText(value)); }
  // A text without markup, escaped: the program's words made at run time
  // (a date, a length of time), or a typed text inside the page's own
  // markup (an answer, an attribute's value).
  Self& text(std::string_view text) {
    appendHtmlText(text_, text);
    return self().written();
  }
  // A typed word in the page's text, escaped and isolated in its <bdi>.
  Self& escaped(std::string_view word, const StrayBytes& stray = {}) {
    appendHtmlWord(text_, word, stray);
    return self().written();
  }
  // A typed word where no markup can go (an SVG's or the document's title,
  // an attribute): escaped and isolated by U+2068 and U+2069.
  Self& isolated(std::string_view word) {
    appendIsolatedText(text_, word);
    return self().written();
  }

 protected:
  std::string text_;

 private:
  Self& self() { return static_cast<Self&>(*this); }
  Self& put(std::string_view markup) {
    text_.append(markup);
    return self().written();
  }
};

// Markup built before it is written, such as the problems' table rows that
// come as the reports come.
class Markup : public HtmlWriter<Markup> {
 public:
  bool empty() const { return text_.empty(); }
  const std::string& str() const { return text_; }
  // Empties it and gives back its memory.
  void clear() { std::string().swap(text_); }

 private:
  friend class HtmlWriter<Markup>;
  Markup& written() { return *this; }
};

template <typename Self>
Self& HtmlWriter<Self>::operator<<(const Markup& built) {
  return put(built.str());
}

// The page, handed to its stream in pieces of some 256 KiB: few writes,
// and the page is never held whole.
class Page : public HtmlWriter<Page> {
 public:
  explicit Page(std::ostream& out) : out_(out) {}

  void flush() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  friend class HtmlWriter<Page>;
  Page& written() {
    if (text_.size() >= kPiece) flush();
    return *this;
  }

  static constexpr std::size_t kPiece = std::size_t{256} * 1024;
  std::ostream& out_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_PAGE_WRITER_H_
