// libcurl's client: an option that libcurl refuses is named with libcurl's
// reason, and nothing is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/http_client.h"

namespace voruvezirud {
namespace {

TEST(CurlClient, AnOptionThatLibcurlRefusesIsNamed) {
  // libcurl takes no text option of more than 8,000,000 bytes.
  HttpSettings settings;
  settings.caFile = std::string(8000001, 'c');
  std::string err;
  const std::unique_ptr<HttpClient> client = makeHttpClient(settings, &err);
  ASSERT_TRUE(client) << err;
  HttpRequest request;
  // Port 9 (discard) on this computer: were it tried, it would be refused.
  request.url = "https://127.0.0.1:9/r4";
  const HttpReply reply =
      client->send(request, std::chrono::seconds(5), HttpClient::Waiting());
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.error,
            "libcurl does not take its option CURLOPT_CAINFO for this URL: A "
            "libcurl function was given a bad argument");
  EXPECT_FALSE(reply.dropped);
}

}  // namespace
}  // namespace voruvezirud
