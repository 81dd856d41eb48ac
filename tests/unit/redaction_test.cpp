#include "export/fhir/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voruvezirud {
namespace {

// A bearer token, a client secret with characters that percent-encoding
// changes, and the Basic header's value of the id "clinic" with it.
constexpr char kToken[] = "given-TOKEN-abc123";
constexpr char kSecret[] = "s3cr et+/%";
constexpr char kBasic[] = "Basic Y2xpbmljOnMzY3IlMjBldCUyQiUyRiUyNQ==";

Redaction secrets() {
  Redaction redaction;
  redaction.add(kToken);
  redaction.add(kSecret);
  redaction.add(kBasic);
  redaction.add(std::string(kBasic).substr(6));
  return redaction;
}

TEST(Redaction, EveryFormOfACredentialIsStruck) {
  struct Case {
    const char* words;
    const char* shown;
  };
  const Case cases[] = {
      {"invalid token: Bearer given-TOKEN-abc123",
       "invalid token: Bearer [redacted]"},
      {"given-TOKEN-abc123given-TOKEN-abc123", "[redacted]"},
      // Percent-encoded, in either case of hex, with '+' for the space.
      {"secret=s3cr%20et%2B%2F%25&x", "secret=[redacted]&x"},
      {"secret=s3cr%20et%2b%2f%25", "secret=[redacted]"},
      {"secret=s3cr+et%2B%2F%25.", "secret=[redacted]."},
      {"id=given%2DTOKEN%2dabc123", "id=[redacted]"},
      // In base64, in either alphabet, with its padding or without.
      {"Z2l2ZW4tVE9LRU4tYWJjMTIz!", "[redacted]!"},
      {"c3VjciBldCsvJQ== was sent", "c3VjciBldCsvJQ== was sent"},
      {"czNjciBldCsvJQ== was sent", "[redacted]== was sent"},
      {"czNjciBldCsvJQ", "[redacted]"},
      // The whole header's value, and its base64 alone.
      {"got Authorization: Basic Y2xpbmljOnMzY3IlMjBldCUyQiUyRiUyNQ==",
       "got Authorization: [redacted]"},
      {"Y2xpbmljOnMzY3IlMjBldCUyQiUyRiUyNQ== is not known",
       "[redacted] is not known"},
      // Inside a longer text in base64: "Bearer given-TOKEN-abc123" and
      // "Authorization: Bearer given-TOKEN-abc123".
      {"QmVhcmVyIGdpdmVuLVRPS0VOLWFiYzEyMw==", "QmVhcmVyIG[redacted]w=="},
      {"QXV0aG9yaXphdGlvbjogQmVhcmVyIGdpdmVuLVRPS0VOLWFiYzEyMw==",
       "QXV0aG9yaXphdGlvbjogQmVhcmVyIG[redacted]w=="},
      // What only looks like one is left as it is.
      {"given-TOKEN-abc12 and %zz and 100%",
       "given-TOKEN-abc12 and %zz and 100%"},
      {"s3cr et+/", "s3cr et+/"},
  };
  const Redaction redaction = secrets();
  for (const Case& c : cases) {
    const std::string words = c.words;
    EXPECT_EQ(shownServerWords(redaction, words, words.size()), c.shown)
        << words;
    EXPECT_EQ(shownServerText(redaction, words), c.shown) << words;
  }
  // With nothing to strike, the words are as they were.
  EXPECT_EQ(shownServerWords(Redaction(), kToken, sizeof kToken - 1), kToken);
}

TEST(Redaction, ACredentialAcrossTheCutIsStruckWhole) {
  const Redaction redaction = secrets();
  // The token starts 5 bytes before the shown length: none of it shows,
  // and the whole length told is the struck words'.
  const std::string before(kHeldTextBytes - 5, 'w');
  std::string words = before + kToken + std::string(1000, 'x');
  const std::string held = words.substr(0, kHeldTextBytes + redaction.margin());
  EXPECT_EQ(shownServerWords(redaction, held, words.size()),
            before + "[redacted] [... " +
                std::to_string(before.size() + 10 + 1000) + " bytes in all]");
  // Credentials that shrink the words never bring one that was not held
  // whole into the shown part.
  words.clear();
  while (words.size() < 4 * kHeldTextBytes) words += std::string(kToken) + " ";
  const std::string shown = shownServerWords(
      redaction, words.substr(0, kHeldTextBytes + redaction.margin()),
      words.size());
  EXPECT_EQ(shown.find("given"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[redacted] [redacted] "), std::string::npos) << shown;
  // The token endpoint's shorter cut, likewise.
  const std::string endpoint = std::string(295, 'e') + kToken + " more";
  EXPECT_EQ(shownServerText(redaction, endpoint),
            std::string(295, 'e') + "[redacted]...");
}

}  // namespace
}  // namespace voruvezirud
