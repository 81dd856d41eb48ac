#include "platform/send_url.h"

#include "platform/send_url-platform.h"

namespace voruvezirud {

bool parseSendUrl(const std::string& url, SendUrl* parts, std::string* err) {
  if (!crackSendUrl(url, parts, err)) return false;
  if (parts->host.size() > 1 && parts->host.front() == '[') {
    parts->host = parts->host.substr(1, parts->host.size() - 2);
  }
  if (parts->scheme != "https" && parts->scheme != "http") {
    *err = "the URL must start with https:// or http://";
    return false;
  }
  if (parts->host.empty()) {
    *err = "the URL names no host";
    return false;
  }
  return true;
}

bool isLoopbackHost(const std::string& host) {
  // 127.0.0.0/8 as an address, not a name that starts like one.
  const bool loopbackV4 =
      host.rfind("127.", 0) == 0 &&
      host.find_first_not_of("0123456789.") == std::string::npos;
  return host == "localhost" || host == "::1" || loopbackV4;
}

}  // namespace voruvezirud
