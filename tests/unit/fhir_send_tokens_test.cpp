// The sender with tokens from a token endpoint: each post carries the
// current token, a 401 to an older token gets a new one and the Bundle
// again, and a 401 to a token asked for just then stops the sending.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "export/fhir/credentials.h"
#include "export/fhir/fhir_send.h"
#include "export/fhir/token_endpoint.h"

namespace voruvezirud {
namespace {

// A FHIR server that answers each Bundle from a script and notes the token
// that came with it, and its token endpoint, which gives t1, t2, ... living
// 100 seconds, on a clock that the test moves.
class ScriptedServer : public HttpClient {
 public:
  HttpReply send(const HttpRequest& request, std::chrono::milliseconds,
                 const Waiting& waiting) override {
    // A slow discovery document and token endpoint: 10 s of waiting each.
    if (slowAuth && request.url != kBaseUrl && waiting) waiting(10);
    if (request.url ==
        std::string(kBaseUrl) + "/.well-known/smart-configuration") {
      HttpReply reply;
      reply.status = 200;
      reply.body = std::string(R"({"token_endpoint":")") + kTokenUrl + "\"}";
      return reply;
    }
    if (request.url == kTokenUrl) {
      HttpReply reply;
      reply.status = 200;
      reply.body = R"({"access_token":"t)" + std::to_string(++issued) +
                   R"(","token_type":"Bearer","expires_in":100})";
      return reply;
    }
    const std::string bearer = "Bearer ";
    posted.push_back(request.authorization.substr(bearer.size()));
    HttpReply reply = replies.front();
    replies.erase(replies.begin());
    return reply;
  }
  static constexpr char kTokenUrl[] = "https://ehr.example/token";
  static constexpr char kBaseUrl[] = "https://ehr.example/r4";
  bool slowAuth = false;
  std::vector<HttpReply> replies;
  std::vector<std::string> posted;
  std::int64_t now = 1000;
  int issued = 0;

  // The token endpoint's client, as the exporter makes it for a secret;
  // with the endpoint found from the base URL where discover is set.
  std::unique_ptr<Credentials> credentials(bool discover = false) {
    EndpointClient client;
    client.clientId = "c";
    client.baseUrl = kBaseUrl;
    if (!discover) client.tokenUrl = kTokenUrl;
    const WallClock clock = [this] { return now; };
    return cached(clientSecret(client, "s", *this, clock), clock);
  }
};

HttpReply answered(long status, const std::string& body) {
  HttpReply reply;
  reply.status = status;
  reply.body = body;
  return reply;
}

const char kOneCreated[] =
    R"({"resourceType":"Bundle","type":"transaction-response",)"
    R"("entry":[{"response":{"status":"201 Created"}}]})";

Bundle oneEntry(std::uint64_t number) {
  Bundle bundle;
  bundle.number = number;
  bundle.entries = 1;
  bundle.reports.push_back({number, 1, 0});
  return bundle;
}

TEST(FhirSendTokens, A401ToAnOlderTokenGetsANewOneAndTheBundleAgain) {
  ScriptedServer server;
  const std::unique_ptr<Credentials> tokens = server.credentials();
  std::ostringstream err;
  int pauses = 0;
  FhirSender sender(server, *tokens, "https://ehr.example/r4", err, false,
                    "etohdsmv.txt", [&pauses](int) { ++pauses; });
  server.replies = {answered(200, kOneCreated),
                    // The server ended t1 early: t2, and the Bundle again.
                    answered(401, "{}"), answered(200, kOneCreated),
                    // Past three quarters of t2's life: t3 before the post.
                    answered(200, kOneCreated),
                    // t3 ended early; t4 meets a busy server, and ends
                    // during the pause: t5.
                    answered(401, "{}"), answered(429, "{}"),
                    answered(401, "{}"), answered(200, kOneCreated)};
  EXPECT_TRUE(sender.take(oneEntry(1)));
  EXPECT_TRUE(sender.take(oneEntry(2)));
  server.now += 80;
  EXPECT_TRUE(sender.take(oneEntry(3)));
  EXPECT_TRUE(sender.take(oneEntry(4)));
  EXPECT_EQ(server.posted, (std::vector<std::string>{"t1", "t1", "t2", "t3",
                                                     "t3", "t4", "t4", "t5"}));
  EXPECT_EQ(tokens->requests(), 5);
  EXPECT_EQ(sender.counts().retries, 1u);
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(err.str().find("t1"), std::string::npos) << err.str();
}

TEST(FhirSendTokens, A401ToATokenAskedForJustThenStopsTheSending) {
  ScriptedServer server;
  const std::unique_ptr<Credentials> tokens = server.credentials();
  std::ostringstream err;
  FhirSender sender(server, *tokens, "https://ehr.example/r4", err, false,
                    "etohdsmv.txt", [](int) {});
  // A token asked for before this Bundle (by an earlier one, say).
  AccessToken first;
  std::string why;
  ASSERT_TRUE(tokens->current(deadlineIn(60), &first, &why)) << why;
  server.replies = {answered(401, "{}"), answered(401, "{}")};
  EXPECT_FALSE(sender.take(oneEntry(1)));
  // t1 was asked for before this Bundle's post: it was renewed once, and t2,
  // asked for just then, was refused.
  EXPECT_EQ(server.posted, (std::vector<std::string>{"t1", "t2"}));
  // The refusal names where the token came from: the endpoint, not the
  // user's own token.
  EXPECT_NE(err.str().find("Bundle 1 was not sent: the server answered HTTP "
                           "401 (to an access token that the token endpoint "
                           "gave --client-id)\n"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("t2"), std::string::npos) << err.str();
}

// What a Bundle's retry after a lost reply finds may be what the lost try
// made: counted apart, not as what the server already had.
TEST(FhirSendTokens, WhatARetryFindsAfterALostReplyIsCountedApart) {
  ScriptedServer server;
  const std::unique_ptr<Credentials> tokens = givenToken("t");
  std::ostringstream err;
  FhirSender sender(server, *tokens, ScriptedServer::kBaseUrl, err, false,
                    "etohdsmv.txt", [](int) {});
  HttpReply lost;
  lost.error = "Connection reset by peer";
  lost.dropped = true;
  const std::string twoFound =
      R"({"resourceType":"Bundle","type":"transaction-response",)"
      R"("entry":[{"response":{"status":"200 OK"}},)"
      R"({"response":{"status":"201 Created"}}]})";
  server.replies = {lost, answered(200, twoFound), answered(503, "{}"),
                    answered(200, twoFound)};
  Bundle bundle = oneEntry(1);
  bundle.entries = 2;
  EXPECT_TRUE(sender.take(bundle));
  bundle.number = 2;
  EXPECT_TRUE(sender.take(bundle));
  sender.summarise(2, 0, 0);
  EXPECT_NE(err.str().find("voruvezirud-export: sent Bundle 1 (1 report, 1 "
                           "entry created, 1 found after a lost reply, 0 "
                           "already there); 1 report so far\n"),
            std::string::npos)
      << err.str();
  // A busy server's 503 was no lost reply: what it found, it had.
  EXPECT_NE(err.str().find("voruvezirud-export: sent Bundle 2 (1 report, 1 "
                           "entry created, 1 already there); 2 reports so "
                           "far\n"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("voruvezirud-export: sent 2 Bundles of 2 reports: "
                           "2 entries created, 1 found after a lost reply, 1 "
                           "the server already had, 2 retries\n"),
            std::string::npos)
      << err.str();
}

TEST(FhirSendTokens, WaitsForTheDiscoveryDocumentAndTheTokenAreTold) {
  ScriptedServer server;
  server.slowAuth = true;
  const std::unique_ptr<Credentials> tokens = server.credentials(true);
  std::ostringstream err;
  FhirSender sender(server, *tokens, ScriptedServer::kBaseUrl, err, false,
                    "etohdsmv.txt", [](int) {});
  server.replies = {answered(200, kOneCreated)};
  EXPECT_TRUE(sender.take(oneEntry(1)));
  EXPECT_EQ(err.str().find("voruvezirud-export: Bundle 1: waiting for the "
                           "server's .well-known/smart-configuration, 10 s so "
                           "far\nvoruvezirud-export: Bundle 1: waiting for the "
                           "token endpoint's reply, 10 s so far\n"),
            0u)
      << err.str();
}

}  // namespace
}  // namespace voruvezirud
