// HTTP from libcurl.
#include <curl/curl.h>

#include "platform/http_client.h"

namespace voruvezirud {
namespace {

// libcurl's global state, set up once for the program.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Keeps the reply up to its bound; past it the transfer stops.
std::size_t appendBody(char* data, std::size_t size, std::size_t count,
                       void* to) {
  auto* reply = static_cast<HttpReply*>(to);
  if (reply->body.size() + size * count > kMaxReplyBytes) {
    reply->tooLarge = true;
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

// Keeps the Retry-After header, whatever its case.
std::size_t readHeader(char* data, std::size_t size, std::size_t count,
                       void* reply) {
  const std::string line(data, size * count);
  constexpr char kName[] = "retry-after:";
  if (line.size() > sizeof kName - 1) {
    std::string name = line.substr(0, sizeof kName - 1);
    for (char& c : name)
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (name == kName) {
      std::string value = line.substr(sizeof kName - 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.erase(0, 1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' ||
                                value.back() == ' '))
        value.pop_back();
      static_cast<HttpReply*>(reply)->retryAfter = value;
    }
  }
  return size * count;
}

// Where a request's wait stands, for the lines that tell of it.
struct Progress {
  const HttpClient::Waiting* waiting;
  std::chrono::steady_clock::time_point start;
  int next;
};

// libcurl calls it about once a second while a request runs.
int tellWaiting(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* progress = static_cast<Progress*>(data);
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now() - progress->start)
                          .count();
  if (waited >= progress->next) {
    (*progress->waiting)(progress->next);
    progress->next += HttpClient::kWaitingSeconds;
  }
  return 0;
}

// The errors after which the request may be tried again: the connection
// was made and then lost, or stalled.
bool isDropped(CURLcode code) {
  return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
         code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE ||
         code == CURLE_OPERATION_TIMEDOUT;
}

class CurlClient : public HttpClient {
 public:
  ~CurlClient() override {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }

  bool open(const HttpSettings& settings, std::string* err) {
    if (!curlReady() || (curl_ = curl_easy_init()) == nullptr) {
      *err = "libcurl cannot be set up";
      return false;
    }
    setToken(settings.token);
    std::string scheme = settings.url.substr(0, 5);
    for (char& c : scheme) {
      c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    const bool secure = scheme == "https";
    // A redirect is not followed: it would carry the token elsewhere.
    const bool ok =
        curl_easy_setopt(curl_, CURLOPT_URL, settings.url.c_str()) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https") ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectSeconds) ==
            CURLE_OK &&
        // Plain HTTP goes direct, whatever http_proxy or ALL_PROXY say: a
        // proxy would read the token. HTTPS goes through a proxy only as a
        // tunnel, which reads nothing.
        (secure ? curl_easy_setopt(curl_, CURLOPT_HTTPPROXYTUNNEL, 1L)
                : curl_easy_setopt(curl_, CURLOPT_PROXY, "")) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, appendBody) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, readHeader) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, tellWaiting) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_) == CURLE_OK &&
        (settings.caFile.empty() ||
         curl_easy_setopt(curl_, CURLOPT_CAINFO, settings.caFile.c_str()) ==
             CURLE_OK);
    if (!ok) *err = "libcurl does not take the settings for this URL";
    return ok;
  }

  void setToken(const std::string& token) override {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    headers_ = nullptr;
    const std::string authorization = "Authorization: Bearer " + token;
    for (const char* header :
         {"Content-Type: application/fhir+json",
          "Accept: application/fhir+json",
          // No "100 Continue" round trip before each Bundle.
          "Expect:", token.empty() ? nullptr : authorization.c_str()}) {
      if (header != nullptr) headers_ = curl_slist_append(headers_, header);
    }
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
  }

  HttpReply post(const std::string& body, std::chrono::milliseconds budget,
                 const Waiting& waiting) override {
    HttpReply reply;
    error_[0] = '\0';
    Progress progress{&waiting, std::chrono::steady_clock::now(),
                      kWaitingSeconds};
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, &progress);
    // The whole exchange, whatever the server does, within the budget.
    curl_easy_setopt(
        curl_, CURLOPT_TIMEOUT_MS,
        static_cast<long>(budget.count() > 0 ? budget.count() : 1));
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
    const CURLcode code = curl_easy_perform(curl_);
    if (reply.tooLarge) {
      reply.body.clear();
      curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
      return reply;
    }
    if (code != CURLE_OK) {
      reply.body.clear();
      reply.error = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
      reply.dropped = isDropped(code);
      return reply;
    }
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
  }

 private:
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings,
                                           std::string* err) {
  auto client = std::make_unique<CurlClient>();
  if (!client->open(settings, err)) return nullptr;
  return client;
}

}  // namespace voruvezirud
