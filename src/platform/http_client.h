// Posts request bodies to one URL over HTTP or HTTPS, keeping its connection
// open between them: from the system's well-kept client, libcurl on Linux
// and WinHTTP on Windows. Certificates are always checked. Plain HTTP never
// goes through a proxy, which would read the token; HTTPS goes through one
// only as a tunnel (CONNECT), which reads nothing.
#ifndef VORUVEZIRUD_PLATFORM_HTTP_CLIENT_H_
#define VORUVEZIRUD_PLATFORM_HTTP_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace voruvezirud {

// How long a connection may take to be made, within a Bundle's deadline.
inline constexpr long kConnectSeconds = 30;

struct HttpSettings {
  std::string url;
  // Sent as "Authorization: Bearer TOKEN" when not empty; never shown.
  std::string token;
  // A PEM file of the CA certificates to trust instead of the system's.
  std::string caFile;
};

// The most bytes of a reply that are read. A transaction-response of 100
// entries takes a few tens of KB; a server that returns every resource in
// full gives back about the Bundle's size (1,000,000 bytes by default).
// 4 MiB holds either with room to spare, and keeps a hostile or broken
// server's reply from filling memory.
constexpr std::size_t kMaxReplyBytes = std::size_t{4} << 20;

struct HttpReply {
  // The HTTP status, or 0 when no reply came; `error` then says why.
  long status = 0;
  std::string body;
  // The Retry-After header's value, when the reply had one.
  std::string retryAfter;
  std::string error;
  // The reply was larger than kMaxReplyBytes, and was not read further.
  bool tooLarge = false;
  // The connection was made but lost, or timed out, before the reply was
  // whole: the request may be tried again.
  bool dropped = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Called every kWaitingSeconds while a reply is awaited, with the
  // seconds waited so far.
  using Waiting = std::function<void(int seconds)>;
  static constexpr int kWaitingSeconds = 10;

  // Posts a FHIR JSON body and waits for the whole reply, at most for the
  // time given: a reply that is not whole by then counts as lost.
  virtual HttpReply post(const std::string& body,
                         std::chrono::milliseconds budget,
                         const Waiting& waiting) = 0;
  // The bearer token for the posts from now on (none when empty): an access
  // token from a token endpoint changes during a send.
  virtual void setToken(const std::string& token) = 0;
};

// The client for the settings, or nullptr with the reason when it cannot be
// made (a URL it cannot use, say).
std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings,
                                           std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_HTTP_CLIENT_H_
