#include "platform/send_url.h"

#include <string>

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

namespace {

// Whether the text is one decimal part of an IPv4 address: 0 to 255 in at
// most three digits, with no leading zero but in "0" itself.
bool isAddressPart(const std::string& part) {
  if (part.empty() || part.size() > 3 ||
      part.find_first_not_of("0123456789") != std::string::npos ||
      (part.size() > 1 && part[0] == '0')) {
    return false;
  }
  return std::stoi(part) <= 255;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as an address, four decimal parts: anything else
  // ("127.0.0.1.", "127.1.2.3.4.5") is a name, which a resolver could send
  // anywhere.
  std::size_t parts = 0, at = 0;
  for (;;) {
    const std::size_t dot = host.find('.', at);
    const std::string part = host.substr(at, dot - at);
    if (!isAddressPart(part) || (parts == 0 && part != "127")) return false;
    ++parts;
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

}  // namespace voruvezirud
