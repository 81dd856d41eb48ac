#include <curl/curl.h>

#include "platform/web_request.h"

namespace voruvezirud {
namespace {

struct Received {
  WebReply* reply;
  std::size_t limit;
};

// Keeps the reply's body up to its limit; past it the transfer stops.
std::size_t appendBody(char* data, std::size_t size, std::size_t count,
                       void* target) {
  auto* received = static_cast<Received*>(target);
  const std::size_t length = size * count;
  if (received->reply->body.size() + length > received->limit) {
    received->reply->tooLarge = true;
    return 0;
  }
  received->reply->body.append(data, length);
  return length;
}

// libcurl's global state, set up once for the program.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

WebReply fetchUrl(const WebRequest& request) {
  WebReply reply;
  CURL* curl = curlReady() ? curl_easy_init() : nullptr;
  if (curl == nullptr) {
    reply.error = "libcurl cannot be set up";
    return reply;
  }
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  const std::string type = "Content-Type: " + request.contentType;
  const std::string authorization = "Authorization: " + request.authorization;
  if (!request.body.empty()) headers = curl_slist_append(headers, type.c_str());
  if (!request.authorization.empty()) {
    headers = curl_slist_append(headers, authorization.c_str());
  }
  headers = curl_slist_append(headers, "Expect:");
  char error[CURL_ERROR_SIZE] = {};
  Received received{&reply, request.maxReplyBytes};
  const bool plain = request.url.compare(0, 7, "http://") == 0;
  bool ok =
      curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.seconds) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received) == CURLE_OK &&
      curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error) == CURLE_OK &&
      // A proxy would read plain HTTP, secret and all; HTTPS goes through
      // one only as a tunnel, which reads nothing.
      (plain
           ? curl_easy_setopt(curl, CURLOPT_PROXY, "")
           : curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L)) == CURLE_OK &&
      (request.caFile.empty() ||
       curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str()) ==
           CURLE_OK);
  if (ok && !request.body.empty()) {
    ok = curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(request.body.size())) ==
             CURLE_OK;
  }
  if (!ok) {
    reply.error = "libcurl does not take the settings for this URL";
  } else {
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else if (reply.tooLarge) {
      reply.error = "its reply is longer than " +
                    std::to_string(request.maxReplyBytes) + " bytes";
    } else {
      reply.error = error[0] != '\0' ? error : curl_easy_strerror(code);
    }
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace voruvezirud
