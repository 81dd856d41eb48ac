// The credentials that the sender sees: the keeping of a token until it
// nears its end, and a 401 that renews it only where it was not asked for
// just then.
#include "export/fhir/credentials.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace voruvezirud {
namespace {

// Tokens t1, t2, ... that each live `lifetime` seconds from their asking, on
// a clock that the test moves.
class Issuer : public Credentials {
 public:
  explicit Issuer(std::int64_t lifetime) : lifetime_(lifetime) {}
  bool current(const Deadline&, AccessToken* token, std::string*) override {
    token->token = "t" + std::to_string(++issued);
    token->expiresAt = now + lifetime_;
    return true;
  }
  int requests() const override { return issued; }
  std::string origin() const override { return " (issued)"; }
  const Redaction& secrets() const override { return secrets_; }

  std::int64_t now = 1000;
  int issued = 0;

 private:
  std::int64_t lifetime_;
  Redaction secrets_;
};

// The token that the credentials give now.
std::string tokenNow(Credentials& credentials) {
  AccessToken token;
  std::string err;
  EXPECT_TRUE(credentials.current(deadlineIn(60), &token, &err)) << err;
  return token.token;
}

TEST(Credentials, ATokenIsKeptUntilAQuarterOfItsLifeAtMostAMinuteBeforeItsEnd) {
  struct Case {
    std::int64_t lifetime;
    // The last second after the asking that the token is kept.
    std::int64_t keptUntil;
  };
  const Case cases[] = {
      {100, 74},
      // A minute at most.
      {1000, 939},
      // The clock counts whole seconds: a second more for its rounding.
      {3, 1},
      {1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime);
    auto issuer = std::make_unique<Issuer>(c.lifetime);
    Issuer& fresh = *issuer;
    const std::unique_ptr<Credentials> kept =
        cached(std::move(issuer), [&fresh] { return fresh.now; });
    EXPECT_EQ(tokenNow(*kept), "t1");
    fresh.now += c.keptUntil;
    EXPECT_EQ(tokenNow(*kept), "t1");
    fresh.now += 1;
    EXPECT_EQ(tokenNow(*kept), "t2");
    EXPECT_EQ(kept->requests(), 2);
  }
}

TEST(Credentials, A401RenewsOnlyATokenThatWasNotAskedForJustThen) {
  auto issuer = std::make_unique<Issuer>(100);
  Issuer& fresh = *issuer;
  const std::unique_ptr<Credentials> kept =
      cached(std::move(issuer), [&fresh] { return fresh.now; });
  EXPECT_EQ(tokenNow(*kept), "t1");
  // Refused as it came: the endpoint's word, not an expired token.
  EXPECT_FALSE(kept->renew());
  // Kept for the next Bundle, then refused: a new one.
  EXPECT_EQ(tokenNow(*kept), "t1");
  EXPECT_TRUE(kept->renew());
  EXPECT_EQ(tokenNow(*kept), "t2");
  EXPECT_FALSE(kept->renew());
  EXPECT_EQ(kept->requests(), 2);
  EXPECT_EQ(kept->origin(), " (issued)");
}

TEST(Credentials, AGivenTokenIsSentAsItIsAndNamesWhereItCameFrom) {
  const std::unique_ptr<Credentials> given = givenToken("tok/en");
  EXPECT_EQ(tokenNow(*given), "tok/en");
  EXPECT_FALSE(given->renew());
  EXPECT_EQ(given->origin(),
            " (the bearer token comes from VORUVEZIRUD_FHIR_TOKEN or "
            "--token-file)");
}

}  // namespace
}  // namespace voruvezirud
