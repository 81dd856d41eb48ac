#include <curl/curl.h>

#include "platform/send_url-platform.h"
#include "platform/send_url.h"

namespace voruvezirud {
namespace {

std::string lowered(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return text;
}

// One part of the parsed URL, or empty when it has none.
std::string part(CURLU* url, CURLUPart which) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, 0) != CURLUE_OK || value == nullptr) {
    return std::string();
  }
  std::string text = value;
  curl_free(value);
  return text;
}

}  // namespace

bool crackSendUrl(const std::string& url, SendUrl* parts, std::string* err) {
  // libcurl takes a space or a control byte in a path as it is; no server
  // would.
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      *err = "the URL holds a space or a control character";
      return false;
    }
  }
  CURLU* parsed = curl_url();
  if (parsed == nullptr) {
    *err = "libcurl cannot be set up";
    return false;
  }
  const CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(),
                                      CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) {
    *err = std::string("not a URL: ") + curl_url_strerror(code);
    curl_url_cleanup(parsed);
    return false;
  }
  parts->scheme = lowered(part(parsed, CURLUPART_SCHEME));
  parts->host = lowered(part(parsed, CURLUPART_HOST));
  parts->userinfo = !part(parsed, CURLUPART_USER).empty() ||
                    !part(parsed, CURLUPART_PASSWORD).empty();
  curl_url_cleanup(parsed);
  return true;
}

}  // namespace voruvezirud
