#include "export/fhir/fhir_send.h"

#include <gtest/gtest.h>

#include <string>

#include "export/fhir/fhir_reply.h"

namespace voruvezirud {
namespace {

// No credentials to strike: no token given.
const std::unique_ptr<Credentials> noToken = givenToken("");
const Credentials& none = *noToken;

// A transaction-response whose entries have these statuses.
std::string transactionResponse(const std::vector<std::string>& statuses,
                                const std::string& failedText = "") {
  std::string body =
      R"({"resourceType":"Bundle","type":"transaction-response","entry":[)";
  for (std::size_t k = 0; k < statuses.size(); ++k) {
    if (k > 0) body += ',';
    body += R"({"response":{"status":")" + statuses[k] + '"';
    if (statuses[k][0] != '2' && !failedText.empty()) {
      body += R"(,"outcome":{"resourceType":"OperationOutcome","issue":[)"
              R"({"severity":"error","code":"invalid","details":{"text":")" +
              failedText + R"("}}]})";
    }
    body += "}}";
  }
  return body + "]}";
}

HttpReply replyOf(long status, const std::string& body) {
  HttpReply reply;
  reply.status = status;
  reply.body = body;
  return reply;
}

TEST(FhirSend, OnlyATransactionResponseOfSuccessesCountsAsSent) {
  const std::string outcome =
      R"({"resourceType":"OperationOutcome","issue":[{"severity":"error",)"
      R"("code":"too-costly","details":{"text":"body over 1 MiB"}}]})";
  HttpReply dropped;
  dropped.error = "Connection reset by peer";
  dropped.dropped = true;
  struct Case {
    HttpReply reply;
    std::size_t entries;
    bool sent;
    std::size_t created;
    std::size_t existing;
    // A piece of the problem's text, when not sent.
    const char* said;
  };
  const Case cases[] = {
      {replyOf(200, transactionResponse({"201 Created", "200 OK", "201"})), 3,
       true, 2, 1, ""},
      {replyOf(200, transactionResponse(
                        {"201 Created", "422 Unprocessable", "201 Created"},
                        "Patient refused")),
       3, false, 0, 0, "entry 2 failed (422 Unprocessable): Patient refused"},
      {replyOf(200, transactionResponse({"201 Created"})), 3, false, 0, 0,
       "1 entries for the Bundle's 3"},
      {replyOf(
           200,
           R"({"resourceType":"Bundle","type":"batch-response","entry":[]})"),
       0, false, 0, 0, "not with a transaction-response"},
      {replyOf(200, "<html>proxy login</html>"), 1, false, 0, 0,
       "not with a transaction-response"},
      {replyOf(413, outcome), 3, false, 0, 0, "HTTP 413: body over 1 MiB"},
      {replyOf(401, ""), 3, false, 0, 0, "VORUVEZIRUD_FHIR_TOKEN"},
      {dropped, 3, false, 0, 0, "no reply: Connection reset by peer"},
      // Values of another type than FHIR's are a refusal, never a crash.
      {replyOf(200, R"({"resourceType":1,"type":"transaction-response",)"
                    R"("entry":[]})"),
       0, false, 0, 0,
       "not with a transaction-response: its resourceType "
       "is not a text"},
      {replyOf(200, R"({"resourceType":"Bundle","type":["x"],"entry":[]})"), 0,
       false, 0, 0, "its type is not a text"},
      {replyOf(200, R"({"resourceType":"Bundle","type":"transaction-response",)"
                    R"("entry":{"response":{"status":"201"}}})"),
       1, false, 0, 0, "its entry is not a list"},
      {replyOf(200, R"({"resourceType":"Bundle","type":"transaction-response",)"
                    R"("entry":[{"response":{"status":"201"}},7]})"),
       2, false, 0, 0, "its entry 2 is not an object"},
      {replyOf(200, R"({"resourceType":"Bundle","type":"transaction-response",)"
                    R"("entry":[{"response":"201 Created"}]})"),
       1, false, 0, 0, "its entry 1's response is not an object"},
      {replyOf(200, R"({"resourceType":"Bundle","type":"transaction-response",)"
                    R"("entry":[{"response":{"status":201}}]})"),
       1, false, 0, 0, "its entry 1's response.status is not a text"},
      {replyOf(200, "[1,2]"), 1, false, 0, 0,
       "not with a transaction-response"},
      {replyOf(200, "\"Bundle\""), 1, false, 0, 0,
       "not with a transaction-response"},
      {replyOf(200, std::string(100000, '[') + std::string(100000, ']')), 1,
       false, 0, 0, "not with a transaction-response"},
      {replyOf(200, transactionResponse({"201 Created"}).substr(0, 40)), 1,
       false, 0, 0, "not with a transaction-response"},
      // Texts that are not texts are left out of the words, not trusted.
      {replyOf(400, R"({"resourceType":"OperationOutcome","issue":[)"
                    R"({"details":{"text":5},"diagnostics":"said"},7]})"),
       1, false, 0, 0, "HTTP 400: said"},
      // Unknown parts and a status that only starts like a success.
      {replyOf(200, R"({"meta":{"x":[1,{"y":null}]},"resourceType":"Bundle",)"
                    R"("type":"transaction-response","entry":[)"
                    R"({"response":{"status":"201 Created","x":[]}},)"
                    R"({"response":{"status":"2xx"}}]})"),
       2, false, 0, 0, "its entry 2 failed (2xx)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reply.status) + " " + c.reply.body);
    const ReplyVerdict verdict = judgeReply(c.reply, c.entries, none);
    EXPECT_EQ(verdict.sent, c.sent) << verdict.problem;
    if (c.sent) {
      EXPECT_EQ(verdict.created, c.created);
      EXPECT_EQ(verdict.existing, c.existing);
    } else {
      EXPECT_NE(verdict.problem.find(c.said), std::string::npos)
          << verdict.problem;
    }
  }
}

TEST(FhirSend, WhatThisSendMadeBeforeIsNotWhatTheServerAlreadyHad) {
  // The Questionnaire and a Patient that an earlier Bundle created, found
  // again; a Patient the server had before; two new entries.
  const ReplyVerdict verdict = judgeReply(
      replyOf(200, transactionResponse({"200 OK", "200 OK", "200 OK",
                                        "201 Created", "201 Created"})),
      5, none, {true, true, false, false, false});
  EXPECT_TRUE(verdict.sent) << verdict.problem;
  EXPECT_EQ(verdict.created, 2u);
  EXPECT_EQ(verdict.existing, 1u);
}

TEST(FhirSend, ServerWordsAreShownAsTextAndCut) {
  const std::string outcome =
      R"({"resourceType":"OperationOutcome","issue":[{"diagnostics":)"
      R"("a\u001b[1A\u001b[2K\r\u001b]0;title\u0007\u009b b"}]})";
  EXPECT_EQ(judgeReply(replyOf(400, outcome), 1, none).problem,
            "the server answered HTTP 400: "
            "a\\x1B[1A\\x1B[2K\\x0D\\x1B]0;title\\x07\\x9B b");
  // A mebibyte of words is cut to the first few hundred bytes, not cut
  // inside a character, and its length is told.
  const std::string words(kHeldTextBytes - 1, 'w');
  const std::string many = words + "\u00e9" + std::string(1 << 20, 'x');
  const ReplyVerdict verdict =
      judgeReply(replyOf(422, R"({"resourceType":"OperationOutcome","issue":[)"
                              R"({"details":{"text":")" +
                                  many + R"("}}]})"),
                 1, none);
  EXPECT_EQ(verdict.problem, "the server answered HTTP 422: " + words +
                                 " [... " + std::to_string(many.size()) +
                                 " bytes in all]");
  HttpReply huge = replyOf(200, "");
  huge.tooLarge = true;
  EXPECT_EQ(judgeReply(huge, 1, none).problem,
            "the server answered HTTP 200 with a reply larger than 4 MiB, "
            "which is not read");
  HttpReply lost;
  lost.error = "reset\r\x1B[2K";
  EXPECT_EQ(judgeReply(lost, 1, none).problem, "no reply: reset\\x0D\\x1B[2K");
}

TEST(FhirSend, TheServersWordsNeverRepeatACredential) {
  const std::unique_ptr<Credentials> given = givenToken("tok/en-42");
  const Credentials& secrets = *given;
  // Written with JSON's escapes, across the shown length, in a failed
  // entry's outcome and in the client library's reason.
  const std::string words = std::string(kHeldTextBytes - 12, 'w') +
                            "Bearer tok\\/en-42" + std::string(2000, 'x');
  const std::string outcome =
      R"({"resourceType":"OperationOutcome","issue":[{"diagnostics":")" +
      words + R"("}]})";
  EXPECT_EQ(
      judgeReply(replyOf(401, outcome), 1, secrets).problem,
      "the server answered HTTP 401: " + std::string(kHeldTextBytes - 12, 'w') +
          "Bearer [redacted] [... " +
          std::to_string(kHeldTextBytes - 12 + 7 + 10 + 2000) +
          " bytes in all] (the bearer token comes from "
          "VORUVEZIRUD_FHIR_TOKEN or --token-file)");
  EXPECT_EQ(judgeReply(replyOf(200, transactionResponse(
                                        {"201 Created", "400 Bad Request"},
                                        "no access for tok%2Fen-42")),
                       2, secrets)
                .problem,
            "the server answered HTTP 200, but its entry 2 failed (400 Bad "
            "Request): no access for [redacted]");
  HttpReply lost;
  lost.error = "header Authorization: Bearer tok/en-42 too long";
  EXPECT_EQ(judgeReply(lost, 1, secrets).problem,
            "no reply: header Authorization: Bearer [redacted] too long");
}

TEST(FhirSend, BusyServersAndLostConnectionsAreRetriedWithinTheBound) {
  struct Case {
    long status;
    bool dropped;
    const char* retryAfter;
    int retry;
    int pause;
  };
  const Case cases[] = {
      {429, false, "1", 1, 1},
      {503, false, "3", 2, 3},
      {503, false, "", 1, 1},
      {502, false, "", 3, 4},
      {504, false, "", 5, 16},
      {503, false, "", 6, -1},
      {503, false, "86400", 1, 60},
      // Retry-After as an HTTP date: the seconds until then, none once past,
      // and the growing pause for a text that is no date.
      {503, false, "Wed, 21 Oct 2026 07:28:07 GMT", 2, 7},
      {503, false, "Wed, 21 Oct 2026 07:27:00 GMT", 2, 0},
      {503, false, "Sat, 21 Nov 2026 07:28:00 GMT", 1, 60},
      {503, false, "Wed, 21 Oct 2026 07:28:00 CET", 2, 2},
      {503, false, "Wed, 21 Xyz 2026 07:28:00 GMT", 3, 4},
      // The obsolete forms, which a recipient must still read: RFC 850's,
      // its two-digit year the latest not more than 50 years ahead, and
      // asctime's, its day padded with a space.
      {503, false, "Wednesday, 21-Oct-26 07:28:05 GMT", 3, 5},
      {503, false, "Monday, 21-Oct-76 07:28:00 GMT", 3, 60},
      {503, false, "Thursday, 21-Oct-77 07:28:00 GMT", 3, 0},
      {503, false, "Wed, 21-Oct-26 07:28:05 GMT", 3, 4},
      {503, false, "Wed Oct 21 07:28:09 2026", 3, 9},
      {503, false, "Sun Nov  1 07:28:00 2026", 3, 60},
      {503, false, "Thu Oct  1 07:28:00 2026", 3, 0},
      {503, false, "Thu Oct 1 07:28:00 2026", 3, 4},
      // Seconds of any number of digits, capped.
      {503, false, "000000000000000000000000000007", 1, 7},
      {503, false, "1000000", 1, 60},
      {503, false, "99999999999999999999999999999999", 1, 60},
      {503, false, "5s", 3, 4},
      {0, true, "", 1, 1},
      {0, false, "", 1, -1},
      {500, false, "1", 1, -1},
      {400, false, "", 1, -1},
      {401, false, "", 1, -1},
      {413, false, "", 1, -1},
  };
  for (const Case& c : cases) {
    HttpReply reply;
    reply.status = c.status;
    reply.dropped = c.dropped;
    reply.retryAfter = c.retryAfter;
    // Wed, 21 Oct 2026 07:28:00 GMT.
    EXPECT_EQ(retryPause(reply, c.retry, 1792567680), c.pause)
        << c.status << " Retry-After " << c.retryAfter << ", retry " << c.retry;
  }
}

}  // namespace
}  // namespace voruvezirud
