#include "export/fhir/redaction.h"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "platform/text.h"

namespace voruvezirud {
namespace {

// The most bytes of a token endpoint's text that a message shows.
constexpr std::size_t kShownBytes = 300;
// The shortest base64 inside a longer base64 text that is struck: shorter
// runs of characters would strike a server's words by chance.
constexpr std::size_t kMinInnerBase64 = 8;
// A percent-encoded byte takes three.
constexpr std::size_t kMostEncodedBytes = 3;

// A text as it reads once a server's encoding is undone, with the place of
// each of its bytes in the text: from[k] is where byte k starts, and
// from[size] the text's end.
struct View {
  std::string text;
  std::vector<std::size_t> from;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text as itself, or with each %XX as its byte (either case of hex) and,
// where plusIsSpace, each '+' as a space, as form values and URLs write
// them.
View viewOf(std::string_view text, bool decode, bool plusIsSpace) {
  View view;
  view.text.reserve(text.size());
  view.from.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size();) {
    view.from.push_back(at);
    if (decode && text[at] == '%' && at + 2 < text.size() &&
        hexValue(text[at + 1]) >= 0 && hexValue(text[at + 2]) >= 0) {
      view.text += static_cast<char>(hexValue(text[at + 1]) * 16 +
                                     hexValue(text[at + 2]));
      at += 3;
    } else {
      view.text += plusIsSpace && text[at] == '+' ? ' ' : text[at];
      ++at;
    }
  }
  view.from.push_back(text.size());
  return view;
}

// The base64 characters that the credential's bytes alone decide when they
// start `skip` bytes into a longer text that is in base64 as a whole (an
// Authorization header echoed in base64, say).
std::string innerBase64(std::string_view bytes, std::size_t skip, bool url) {
  const std::string encoded =
      base64Of(std::string(skip, '\0') + std::string(bytes), url, false);
  const std::size_t first = (8 * skip + 5) / 6;
  const std::size_t end = 8 * (skip + bytes.size()) / 6;
  return end > first ? encoded.substr(first, end - first) : std::string();
}

// Marks in `struck` the text's bytes that each needle takes in the view.
// The search takes linear time however the needles and text repeat.
void markIn(const View& view, const std::vector<std::string>& needles,
            std::vector<bool>& struck) {
  for (const std::string& needle : needles) {
    const std::boyer_moore_searcher searcher(needle.begin(), needle.end());
    auto at = view.text.begin();
    for (;;) {
      const auto found = searcher(at, view.text.end());
      if (found.first == found.second) break;
      const auto first = static_cast<std::ptrdiff_t>(
          view.from[found.first - view.text.begin()]);
      const auto end = static_cast<std::ptrdiff_t>(
          view.from[found.second - view.text.begin()]);
      std::fill(struck.begin() + first, struck.begin() + end, true);
      at = found.second;
    }
  }
}

}  // namespace

void Redaction::add(std::string_view credential) {
  if (credential.empty()) return;
  std::vector<std::string> forms{std::string(credential)};
  for (const bool url : {false, true}) {
    forms.push_back(base64Of(credential, url, false));
    for (std::size_t skip = 0; skip < 3; ++skip) {
      std::string inner = innerBase64(credential, skip, url);
      if (inner.size() >= kMinInnerBase64) forms.push_back(std::move(inner));
    }
  }
  for (std::string& form : forms) {
    if (std::find(needles_.begin(), needles_.end(), form) != needles_.end()) {
      continue;
    }
    margin_ = std::max(margin_, form.size() * kMostEncodedBytes);
    needles_.push_back(std::move(form));
  }
}

std::string Redaction::strike(std::string_view text, std::size_t upTo,
                              std::size_t* through) const {
  // What lies past the margin cannot belong to a credential that starts
  // before upTo.
  text = text.substr(0, std::min(text.size(), upTo + margin_));
  std::vector<bool> struck(text.size(), false);
  if (!needles_.empty()) {
    markIn(viewOf(text, false, false), needles_, struck);
    const bool escaped = text.find('%') != std::string_view::npos;
    const bool plus = text.find('+') != std::string_view::npos;
    if (escaped) markIn(viewOf(text, true, false), needles_, struck);
    if (plus) markIn(viewOf(text, true, true), needles_, struck);
  }
  std::string out;
  std::size_t at = 0;
  // Up to upTo bytes of the text and of the result, a mark never cut.
  while (at < text.size() && at < upTo && out.size() < upTo) {
    if (!struck[at]) {
      out += text[at++];
      continue;
    }
    out += kRedacted;
    while (at < text.size() && struck[at]) ++at;
  }
  *through = at;
  return out;
}

std::string shownServerWords(const Redaction& secrets, std::string_view held,
                             std::size_t length) {
  std::size_t through = 0;
  const std::string words = secrets.strike(held, kHeldTextBytes, &through);
  // The struck words' whole length, as far as it is known.
  return shownOutsideText(words,
                          length - std::min(length, through) + words.size());
}

std::string shownServerText(const Redaction& secrets, std::string_view text) {
  std::size_t through = 0;
  const std::string struck = secrets.strike(text, kShownBytes, &through);
  std::string shown;
  std::size_t at = 0;
  while (at < struck.size() && shown.size() < kShownBytes) {
    const std::size_t length = utf8SequenceAt(struck, at);
    if (struck.compare(at, sizeof kRedacted - 1, kRedacted) == 0) {
      shown += kRedacted;
      at += sizeof kRedacted - 1;
    } else if (length == 0) {
      shown += namedByte(static_cast<unsigned char>(struck[at]));
      ++at;
    } else {
      shown += withControlsNamed(std::string_view(struck).substr(at, length));
      at += length;
    }
  }
  if (at < struck.size() || through < text.size()) shown += "...";
  return shown;
}

}  // namespace voruvezirud
