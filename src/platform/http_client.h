// Every HTTP request that the exporter makes, Bundles, a server's discovery
// document and its token endpoint alike, goes through one client per run:
// libcurl on Linux and WinHTTP on Windows. One rule holds for all of them:
// each URL is checked by the system's own parser, the scheme in any case;
// certificates are always checked, against --ca-file's CAs where it names
// some; redirects are never followed; plain HTTP never goes through a proxy,
// which would read what it carries, and HTTPS goes through one only as a
// tunnel (CONNECT), which reads nothing; a reply is read up to its bound;
// and the whole exchange ends by the time it is given.
#ifndef VORUVEZIRUD_PLATFORM_HTTP_CLIENT_H_
#define VORUVEZIRUD_PLATFORM_HTTP_CLIENT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace voruvezirud {

// How long a connection may take to be made, within a request's time.
inline constexpr long kConnectSeconds = 30;

struct HttpSettings {
  // A PEM file of the CA certificates to trust instead of the system's.
  std::string caFile;
};

// The most bytes of a Bundle's reply that are read. A transaction-response
// of 100 entries takes a few tens of KB; a server that returns every
// resource in full gives back about the Bundle's size (1,000,000 bytes by
// default). 4 MiB holds either with room to spare, and keeps a hostile or
// broken server's reply from filling memory.
constexpr std::size_t kMaxReplyBytes = std::size_t{4} << 20;

// The most bytes of a reply's headers that are read, as WinHTTP's own
// default bound: a server's headers take a few hundred bytes.
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} << 10;
// What a message says of a reply whose headers were larger, after "answered
// with".
inline constexpr char kHeadersTooLargeText[] =
    "headers larger than 64 KiB, which are not read";

struct HttpRequest {
  std::string url;
  // A body makes it a POST of that content type; none, a GET.
  std::string body;
  std::string contentType;
  std::string accept;
  // The Authorization header's value, when not empty; never shown.
  std::string authorization;
  // The most bytes of the reply that are read.
  std::size_t maxReplyBytes = kMaxReplyBytes;
  // False for a lone exchange (a token, say): a pooled connection that the
  // server has closed meanwhile would only be reset.
  bool keepConnection = true;
};

struct HttpReply {
  // The HTTP status, or 0 when no reply came; `error` then says why.
  long status = 0;
  std::string body;
  // The Retry-After header's value, when the reply had one.
  std::string retryAfter;
  std::string error;
  // The reply was larger than the request's bound, and was not read further.
  bool tooLarge = false;
  // The reply's headers were larger than kMaxHeaderBytes, and were not read
  // further: status is then 0, and the reply is not tried again.
  bool headersTooLarge = false;
  // The connection was made but lost, or timed out, before the reply was
  // whole: the request may be tried again.
  bool dropped = false;
  // No whole reply came within the time that the request was given.
  bool timedOut = false;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Called every kWaitingSeconds while a reply is awaited, with the
  // seconds waited so far.
  using Waiting = std::function<void(int seconds)>;
  static constexpr int kWaitingSeconds = 10;

  // Sends the request and waits for the whole reply, at most for the time
  // given: a reply that is not whole by then counts as lost.
  virtual HttpReply send(const HttpRequest& request,
                         std::chrono::milliseconds budget,
                         const Waiting& waiting) = 0;
};

// The client for the settings, or nullptr with the reason when it cannot be
// made.
std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings,
                                           std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_HTTP_CLIENT_H_
