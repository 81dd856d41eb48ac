// A URL that the exporter sends to (--send, --token-url, a token endpoint
// that a server names), checked by the system's own URL parser (libcurl's on
// Linux, WinHTTP's on Windows) before anything is sent.
#ifndef VORUVEZIRUD_PLATFORM_SEND_URL_H_
#define VORUVEZIRUD_PLATFORM_SEND_URL_H_

#include <string>

namespace voruvezirud {

struct SendUrl {
  // "http" or "https", in lower case whatever the URL's case.
  std::string scheme;
  // In lower case, without the brackets of an IPv6 address.
  std::string host;
  // A user name or password before the host ("user:pw@").
  bool userinfo = false;
};

// Parses the URL; false with the parser's own reason when it is none that
// can be sent to (a space in it, no host, a port past 65535, a scheme
// other than http or https).
bool parseSendUrl(const std::string& url, SendUrl* parts, std::string* err);

// Whether the host is this computer's own loopback address, as written,
// without asking a resolver: "localhost", "::1", or 127.0.0.0/8 as four
// decimal parts.
bool isLoopbackHost(const std::string& host);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SEND_URL_H_
