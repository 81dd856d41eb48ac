// The credentials of one send, kept so that no message repeats one. A
// server may echo what it was sent (an Authorization header, a token
// request's form) in its words: every message that shows a server's words,
// or a client library's, shows them through the functions below, which
// strike each credential that the run holds or was issued, as itself,
// percent-encoded or in base64, before the words are cut to their shown
// length.
#ifndef VORUVEZIRUD_EXPORT_FHIR_REDACTION_H_
#define VORUVEZIRUD_EXPORT_FHIR_REDACTION_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace voruvezirud {

// What a struck credential shows as.
inline constexpr char kRedacted[] = "[redacted]";

// The bytes of a server's text that a message about a Bundle shows: enough
// for any message a server means for a person.
constexpr std::size_t kHeldTextBytes = 500;

class Redaction {
 public:
  // Strikes the credential from now on: the bytes themselves and their
  // base64 (either alphabet, alone or inside a longer base64 text), each
  // also as percent-encoded text.
  void add(std::string_view credential);
  // The text's first `upTo` bytes with each credential in it shown as
  // kRedacted. One that starts before upTo is struck whole, so the text
  // should go on margin() bytes past upTo where it has them; `through` is
  // set to how many of the text's bytes the result covers.
  std::string strike(std::string_view text, std::size_t upTo,
                     std::size_t* through) const;
  // The most bytes of a text that one struck credential may take.
  std::size_t margin() const { return margin_; }

 private:
  std::vector<std::string> needles_;
  std::size_t margin_ = 0;
};

// A server's words as a message about a Bundle shows them: struck, then cut
// to kHeldTextBytes, each byte that is not UTF-8 and each control character
// as \xHH; `held` is the words' start, kept margin() bytes past the shown
// length, and `length` their whole length, told when they are cut.
std::string shownServerWords(const Redaction& secrets, std::string_view held,
                             std::size_t length);

// A token endpoint's or discovery document's text as a message shows it:
// struck, invalid UTF-8 bytes and control characters shown as \xHH, cut
// after about 300 bytes with "...".
std::string shownServerText(const Redaction& secrets, std::string_view text);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_REDACTION_H_
