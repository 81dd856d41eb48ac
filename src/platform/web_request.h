// One HTTP request and its whole reply, for the exchanges beside the
// Bundles: a server's discovery document and its token endpoint. From the
// system's well-kept client: libcurl on Linux, WinHTTP on Windows.
// Certificates are always checked, redirects never followed, and plain HTTP
// never goes through a proxy.
#ifndef VORUVEZIRUD_PLATFORM_WEB_REQUEST_H_
#define VORUVEZIRUD_PLATFORM_WEB_REQUEST_H_

#include <cstddef>
#include <string>

namespace voruvezirud {

struct WebRequest {
  std::string url;
  // A body makes it a POST of that content type; none, a GET.
  std::string body;
  std::string contentType;
  // The Authorization header's value, when not empty; never shown.
  std::string authorization;
  // A PEM file of the CA certificates to trust instead of the system's.
  std::string caFile;
  // The most seconds the whole exchange may take, and the most bytes of
  // the reply that are read.
  long seconds = 60;
  std::size_t maxReplyBytes = 256 * 1024;
};

struct WebReply {
  // The HTTP status, or 0 when no reply came; `error` then says why.
  long status = 0;
  std::string body;
  std::string error;
  // The reply was longer than maxReplyBytes and was not read further.
  bool tooLarge = false;
};

WebReply fetchUrl(const WebRequest& request);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_WEB_REQUEST_H_
