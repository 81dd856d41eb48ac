// The token endpoint's client against a scripted endpoint and clock: what
// it asks, within what time, and what the endpoint's replies are taken for.
#include "export/fhir/token_endpoint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace voruvezirud {
namespace {

// No credentials to strike.
const Redaction none;

HttpReply replied(long status, const std::string& body) {
  HttpReply reply;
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

TEST(TokenEndpoint, TokenRepliesAreTakenOnlyWhenWholeAndBearer) {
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
    EXPECT_EQ(readTokenReply(replied(c.status, c.body), none, &grant, &err),
              c.taken)
        << c.body;
    if (c.taken) {
      EXPECT_EQ(grant.token, "abc");
    } else {
      EXPECT_EQ(err, c.said) << c.body;
      EXPECT_TRUE(grant.token.empty());
    }
  }
}

TEST(TokenEndpoint, DiscoveryNamesAnEndpointThatATokenMayGoTo) {
  std::string url, err;
  EXPECT_TRUE(tokenEndpointOf(
      replied(200, R"({"token_endpoint":"https://ehr.example/oauth2/token"})"),
      none, &url, &err));
  EXPECT_EQ(url, "https://ehr.example/oauth2/token");
  EXPECT_FALSE(tokenEndpointOf(
      replied(200, R"({"token_endpoint":"http://ehr.example/token"})"), none,
      &url, &err));
  EXPECT_NE(err.find("neither https:// nor"), std::string::npos) << err;
  // The scheme in capitals is still plain HTTP, and a name that starts
  // like a loopback address is still a name.
  for (const char* named :
       {"HTTP://ehr.example/token", "Http://ehr.example/token",
        "http://127.0.0.1.1:9/token", "http://127.0.0.1.:9/token",
        "http://127.1.2.3.4.5:9/token", "http://127.0.0.256/token"}) {
    EXPECT_FALSE(tokenEndpointOf(
        replied(200, std::string(R"({"token_endpoint":")") + named + "\"}"),
        none, &url, &err))
        << named;
    EXPECT_NE(err.find("neither https:// nor"), std::string::npos) << err;
  }
  for (const char* named :
       {"http://127.0.0.1:9/token", "http://[::1]:9/t",
        "http://LOCALHOST:9/token", "HTTPS://ehr.example/t"}) {
    EXPECT_TRUE(tokenEndpointOf(
        replied(200, std::string(R"({"token_endpoint":")") + named + "\"}"),
        none, &url, &err))
        << named << ": " << err;
  }
  // A user name or password is never sent, and never shown.
  EXPECT_FALSE(tokenEndpointOf(
      replied(200, R"({"token_endpoint":"https://u:s3cret@ehr.example/t"})"),
      none, &url, &err));
  EXPECT_EQ(err.find("s3cret"), std::string::npos) << err;
  EXPECT_FALSE(tokenEndpointOf(replied(200, R"({"token_endpoint":[]})"), none,
                               &url, &err));
  EXPECT_FALSE(tokenEndpointOf(replied(404, "{}"), none, &url, &err));
  EXPECT_EQ(err,
            "the server's .well-known/smart-configuration: HTTP 404 (give "
            "--token-url)");
  // A server that is down or failing has the document once it is up: no
  // hint to give another URL.
  HttpReply down;
  down.error = "Couldn't connect to server";
  EXPECT_FALSE(tokenEndpointOf(down, none, &url, &err));
  EXPECT_EQ(err,
            "the server's .well-known/smart-configuration: no reply: "
            "Couldn't connect to server");
  EXPECT_FALSE(tokenEndpointOf(replied(503, "{}"), none, &url, &err));
  EXPECT_EQ(err, "the server's .well-known/smart-configuration: HTTP 503");
}

// A secret-based client against a scripted endpoint whose tokens live 100
// seconds, on a clock that the test moves.
struct Scripted : HttpClient {
  std::int64_t now = 1000;
  std::vector<HttpRequest> requests;
  std::vector<std::chrono::milliseconds> budgets;
  std::vector<HttpReply> replies;

  HttpReply send(const HttpRequest& request, std::chrono::milliseconds budget,
                 const Waiting&) override {
    requests.push_back(request);
    budgets.push_back(budget);
    HttpReply reply = replies.front();
    replies.erase(replies.begin());
    return reply;
  }

  std::unique_ptr<Credentials> source() {
    EndpointClient client;
    client.clientId = "clinic 7";
    client.baseUrl = "https://ehr.example/r4/";
    const WallClock clock = [this] { return now; };
    return clientSecret(client, "s:e cret", *this, clock);
  }
};

const char kDiscovery[] = R"({"token_endpoint":"https://ehr.example/token"})";
HttpReply grant(const std::string& token) {
  return replied(200, R"({"access_token":")" + token +
                          R"(","token_type":"Bearer","expires_in":100})");
}

TEST(TokenEndpoint, EachTokenIsAskedForWithTheClientsProofWithinTheDeadline) {
  Scripted endpoint;
  endpoint.replies = {replied(200, kDiscovery), grant("t1"), grant("t2")};
  const std::unique_ptr<Credentials> tokens = endpoint.source();
  AccessToken token;
  std::string err;
  const Deadline deadline = deadlineIn(60);
  ASSERT_TRUE(tokens->current(deadline, &token, &err)) << err;
  EXPECT_EQ(token.token, "t1");
  EXPECT_EQ(token.expiresAt, 1100);
  ASSERT_EQ(endpoint.requests.size(), 2u);
  EXPECT_EQ(endpoint.requests[0].url,
            "https://ehr.example/r4/.well-known/smart-configuration");
  EXPECT_TRUE(endpoint.requests[0].body.empty());
  const HttpRequest& asked = endpoint.requests[1];
  // Both waits within the deadline's time.
  for (const std::chrono::milliseconds budget : endpoint.budgets) {
    EXPECT_LE(budget.count(), 60000);
  }
  EXPECT_EQ(asked.url, "https://ehr.example/token");
  EXPECT_EQ(asked.contentType, "application/x-www-form-urlencoded");
  // base64 of "clinic%207:s%3Ae%20cret".
  EXPECT_EQ(asked.authorization, "Basic Y2xpbmljJTIwNzpzJTNBZSUyMGNyZXQ=");
  EXPECT_EQ(asked.body.find("grant_type=client_credentials&scope=system%2F"),
            0u);
  EXPECT_EQ(asked.body.find("s%3Ae"), std::string::npos);
  // The endpoint is found once; every call asks it for a new token, which
  // the keeping decorator (credentials_test.cpp) spares.
  endpoint.now += 10;
  ASSERT_TRUE(tokens->current(deadline, &token, &err)) << err;
  EXPECT_EQ(token.token, "t2");
  EXPECT_EQ(token.expiresAt, 1110);
  EXPECT_EQ(endpoint.requests.size(), 3u);
  EXPECT_EQ(endpoint.requests[2].url, "https://ehr.example/token");
  EXPECT_EQ(tokens->requests(), 2);
  EXPECT_FALSE(tokens->renew());
}

TEST(TokenEndpoint, ARefusalIsTheEndpointsWordsAndNoToken) {
  Scripted endpoint;
  endpoint.replies = {
      replied(200, kDiscovery),
      replied(401, R"({"error":"invalid_client","error_description":"who?"})")};
  const std::unique_ptr<Credentials> tokens = endpoint.source();
  AccessToken token{"stale", 0};
  std::string err;
  EXPECT_FALSE(tokens->current(deadlineIn(60), &token, &err));
  EXPECT_EQ(err, "the token endpoint refused: HTTP 401: invalid_client: who?");
  EXPECT_EQ(token.token, "stale");
}

TEST(TokenEndpoint,
     EveryWaitForATokenKeepsTheBundlesDeadlineAndSaysWhatTimedOut) {
  HttpReply late;
  late.error = "Operation timed out";
  late.timedOut = true;
  HttpReply reset;
  reset.error = "Connection reset by peer";
  struct Case {
    std::vector<HttpReply> replies;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{late},
       "the server's .well-known/smart-configuration gave no reply within the "
       "5 seconds that one Bundle may take (--deadline)"},
      {{replied(200, kDiscovery), late},
       "the token endpoint gave no reply within the 5 seconds that one Bundle "
       "may take (--deadline)"},
      // No reply at all is not a refusal, and is asked once more.
      {{replied(200, kDiscovery), reset, reset},
       "the token endpoint gave no reply: Connection reset by peer"},
  };
  for (const Case& c : cases) {
    Scripted endpoint;
    endpoint.replies = c.replies;
    const std::unique_ptr<Credentials> tokens = endpoint.source();
    AccessToken token;
    std::string err;
    EXPECT_FALSE(tokens->current(deadlineIn(5), &token, &err));
    EXPECT_EQ(err, c.said);
    EXPECT_TRUE(endpoint.replies.empty()) << c.said;
    for (const std::chrono::milliseconds budget : endpoint.budgets) {
      EXPECT_LE(budget.count(), 5000) << c.said;
    }
  }
  // A deadline already past asks nothing.
  Scripted endpoint;
  const std::unique_ptr<Credentials> tokens = endpoint.source();
  AccessToken token;
  std::string err;
  EXPECT_FALSE(tokens->current(deadlineIn(0), &token, &err));
  EXPECT_TRUE(endpoint.requests.empty());
}

TEST(TokenEndpoint, SecretFilesGiveTheirFirstLineOrAReasonWithoutIt) {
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
