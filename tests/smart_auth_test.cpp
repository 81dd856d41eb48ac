// The token flow against a scripted endpoint and clock: when tokens are
// asked for and renewed, and what the endpoint's replies are taken for.
#include "export/fhir/smart_auth.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace voruvezirud {
namespace {

WebReply replied(long status, const std::string& body) {
  WebReply reply;
  reply.status = status;
  reply.body = body;
  return reply;
}

struct TokenReplyCase {
  long status;
  std::string body;
  bool taken;
  std::string said;
};

TEST(SmartAuth, TokenRepliesAreTakenOnlyWhenWholeAndBearer) {
  const std::vector<TokenReplyCase> cases = {
      {200, R"({"access_token":"abc","token_type":"Bearer","expires_in":90})",
       true, ""},
      {200, R"({"access_token":"abc","token_type":"bearer"})", true, ""},
      {200, R"({"access_token":"a b","token_type":"bearer"})", false,
       "the token endpoint answered HTTP 200 without a usable access_token"},
      {200, R"({"access_token":"a\r\nX-Evil: 1","token_type":"bearer"})", false,
       "the token endpoint answered HTTP 200 without a usable access_token"},
      {200, R"({"access_token":7,"token_type":"bearer"})", false,
       "the token endpoint answered HTTP 200 without a usable access_token"},
      {200, R"({"access_token":"abc","token_type":"mac"})", false,
       "the token endpoint answered HTTP 200 with a token that is not a "
       "bearer token"},
      {200, R"({"access_token":"abc","token_type":"bearer","expires_in":"9"})",
       false,
       "the token endpoint answered HTTP 200 with an expires_in that is not a "
       "number of seconds"},
      {200, R"({"access_token":"abc","token_type":"bearer","expires_in":0})",
       false,
       "the token endpoint answered HTTP 200 with an expires_in that is not a "
       "number of seconds"},
      {400,
       R"({"error":"invalid_client","error_description":"no key with kid k2"})",
       false,
       "the token endpoint refused: HTTP 400: invalid_client: no key with kid "
       "k2"},
      {401, R"({"error":"invalid_client\u001b[2J"})", false,
       "the token endpoint refused: HTTP 401: invalid_client\\x1B[2J"},
      {403, "<html>no</html>", false, "the token endpoint refused: HTTP 403"},
      {400, R"({"error":")" + std::string(400, 'x') + "\"}", false,
       "the token endpoint refused: HTTP 400: " + std::string(300, 'x') +
           "..."},
  };
  for (const TokenReplyCase& c : cases) {
    TokenGrant grant;
    std::string err;
    EXPECT_EQ(readTokenReply(replied(c.status, c.body), &grant, &err), c.taken)
        << c.body;
    if (c.taken) {
      EXPECT_EQ(grant.token, "abc");
    } else {
      EXPECT_EQ(err, c.said) << c.body;
      EXPECT_TRUE(grant.token.empty());
    }
  }
}

TEST(SmartAuth, DiscoveryNamesAnEndpointThatATokenMayGoTo) {
  std::string url, err;
  EXPECT_TRUE(tokenEndpointOf(
      replied(200, R"({"token_endpoint":"https://ehr.example/oauth2/token"})"),
      &url, &err));
  EXPECT_EQ(url, "https://ehr.example/oauth2/token");
  EXPECT_FALSE(tokenEndpointOf(
      replied(200, R"({"token_endpoint":"http://ehr.example/token"})"), &url,
      &err));
  EXPECT_NE(err.find("neither https:// nor"), std::string::npos) << err;
  EXPECT_FALSE(
      tokenEndpointOf(replied(200, R"({"token_endpoint":[]})"), &url, &err));
  EXPECT_FALSE(tokenEndpointOf(replied(404, "{}"), &url, &err));
  EXPECT_EQ(err,
            "the server's .well-known/smart-configuration: HTTP 404 (give "
            "--token-url)");
}

// A secret-based client against a scripted endpoint whose tokens live 100
// seconds, on a clock that the test moves.
struct Scripted {
  std::int64_t now = 1000;
  std::vector<WebRequest> requests;
  std::vector<WebReply> replies;

  TokenSource source() {
    ClientCredentials credentials;
    credentials.clientId = "clinic 7";
    credentials.secret = "s:e cret";
    credentials.baseUrl = "https://ehr.example/r4/";
    return TokenSource(
        std::move(credentials),
        [this](const WebRequest& request) {
          requests.push_back(request);
          WebReply reply = replies.front();
          replies.erase(replies.begin());
          return reply;
        },
        [this] { return now; });
  }
};

const char kDiscovery[] = R"({"token_endpoint":"https://ehr.example/token"})";
WebReply grant(const std::string& token) {
  return replied(200, R"({"access_token":")" + token +
                          R"(","token_type":"Bearer","expires_in":100})");
}

TEST(SmartAuth, TokensAreRenewedBeforeTheyExpireAndAfterA401) {
  Scripted endpoint;
  endpoint.replies = {replied(200, kDiscovery), grant("t1"), grant("t2"),
                      grant("t3")};
  TokenSource tokens = endpoint.source();
  std::string token, err;
  ASSERT_TRUE(tokens.current(&token, &err)) << err;
  EXPECT_EQ(token, "t1");
  ASSERT_EQ(endpoint.requests.size(), 2u);
  EXPECT_EQ(endpoint.requests[0].url,
            "https://ehr.example/r4/.well-known/smart-configuration");
  EXPECT_TRUE(endpoint.requests[0].body.empty());
  const WebRequest& asked = endpoint.requests[1];
  EXPECT_EQ(asked.url, "https://ehr.example/token");
  EXPECT_EQ(asked.contentType, "application/x-www-form-urlencoded");
  // base64 of "clinic%207:s%3Ae%20cret".
  EXPECT_EQ(asked.authorization, "Basic Y2xpbmljJTIwNzpzJTNBZSUyMGNyZXQ=");
  EXPECT_EQ(asked.body.find("grant_type=client_credentials&scope=system%2F"),
            0u);
  EXPECT_EQ(asked.body.find("s%3Ae"), std::string::npos);

  // A quarter of its life before its end, the token is kept; after, renewed.
  endpoint.now += 74;
  ASSERT_TRUE(tokens.current(&token, &err));
  EXPECT_EQ(token, "t1");
  endpoint.now += 1;
  ASSERT_TRUE(tokens.current(&token, &err));
  EXPECT_EQ(token, "t2");
  EXPECT_EQ(endpoint.requests.size(), 3u);
  tokens.expire();
  ASSERT_TRUE(tokens.current(&token, &err));
  EXPECT_EQ(token, "t3");
  EXPECT_EQ(tokens.requests(), 3);
  EXPECT_EQ(endpoint.requests.size(), 4u);
}

TEST(SmartAuth, ARefusalIsTheEndpointsWordsAndNoToken) {
  Scripted endpoint;
  endpoint.replies = {
      replied(200, kDiscovery),
      replied(401, R"({"error":"invalid_client","error_description":"who?"})")};
  TokenSource tokens = endpoint.source();
  std::string token = "stale", err;
  EXPECT_FALSE(tokens.current(&token, &err));
  EXPECT_EQ(err, "the token endpoint refused: HTTP 401: invalid_client: who?");
  EXPECT_EQ(token, "stale");
}

TEST(SmartAuth, SecretFilesGiveTheirFirstLineOrAReasonWithoutIt) {
  struct Case {
    std::string bytes;
    bool taken;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"s3cr:et wörd\r\nsecond line\n", true, "s3cr:et wörd"},
      {"\xEF\xBB\xBF  tabbed\t\n", true, "tabbed"},
      {"\n", false, "holds no secret on its first line"},
      {"", false, "holds no secret on its first line"},
      {"top\x1B[2Jsecret\n", false,
       "holds a control character, which no client secret has"},
      {"caf\xE9\n", false, "holds a secret that is not UTF-8"},
      {std::string(5000, 'k'), false,
       "has a first line longer than 4096 bytes, which is no client secret"},
  };
  const std::string path = ::testing::TempDir() + "smart-auth-secret";
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string secret, err;
    EXPECT_EQ(readSecretFile(path, &secret, &err), c.taken) << c.bytes;
    EXPECT_EQ(c.taken ? secret : err, c.said);
  }
  std::string secret, err;
  // The system's reason, as for any file; a folder is no secret file.
  EXPECT_FALSE(readSecretFile(path + "-missing", &secret, &err));
  EXPECT_EQ(err, "No such file or directory");
  EXPECT_FALSE(readSecretFile(::testing::TempDir(), &secret, &err));
  EXPECT_EQ(err, "Is a directory");
}

}  // namespace
}  // namespace voruvezirud
