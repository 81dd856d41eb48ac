// HTTP from libcurl.
#include <curl/curl.h>
#include <curl/options.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <utility>

#include "platform/http_client.h"
#include "platform/send_url.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

// libcurl's global state, set up once for the program.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Where one exchange's reply goes, its bound, and the headers' bytes so far.
struct Received {
  HttpReply* reply;
  std::size_t limit;
  std::size_t headerBytes = 0;
};

// Keeps the reply up to its bound; past it the transfer stops.
std::size_t appendBody(char* data, std::size_t size, std::size_t count,
                       void* to) {
  auto* received = static_cast<Received*>(to);
  HttpReply* reply = received->reply;
  if (reply->body.size() + size * count > received->limit) {
    reply->tooLarge = true;
    return 0;
  }
  reply->body.append(data, size * count);
  return size * count;
}

// Keeps the Retry-After header, whatever its case; past the headers' bound
// the transfer stops.
std::size_t readHeader(char* data, std::size_t size, std::size_t count,
                       void* to) {
  auto* received = static_cast<Received*>(to);
  received->headerBytes += size * count;
  if (received->headerBytes > kMaxHeaderBytes) {
    received->reply->headersTooLarge = true;
    return 0;
  }
  const std::string line(data, size * count);
  constexpr char kName[] = "retry-after:";
  if (line.size() > sizeof kName - 1 &&
      asciiLower(line.substr(0, sizeof kName - 1)) == kName) {
    std::string value = line.substr(sizeof kName - 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' ||
                              value.back() == ' '))
      value.pop_back();
    received->reply->retryAfter = value;
  }
  return size * count;
}

// Has OpenSSL match a host that is an IP address against the certificate's
// IP address entries alone, in the handshake: libcurl's own check would
// take the address in the CN of a certificate without subjectAltName, which
// the Windows build does not. A name is no address and is left to libcurl.
CURLcode matchAddress(CURL*, void* context, void* host) {
  X509_VERIFY_PARAM_set1_ip_asc(
      SSL_CTX_get0_param(static_cast<SSL_CTX*>(context)),
      static_cast<const std::string*>(host)->c_str());
  return CURLE_OK;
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
    if (*progress->waiting) (*progress->waiting)(progress->next);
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

// The headers of one request, freed when it ends.
class HeaderList {
 public:
  ~HeaderList() {
    if (list_ != nullptr) curl_slist_free_all(list_);
  }
  void add(const std::string& header) {
    list_ = curl_slist_append(list_, header.c_str());
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Sets one option; false with libcurl's name for it and its reason when
// libcurl refuses it, so that the message says which one.
template <typename Value>
bool setOption(CURL* curl, CURLoption option, Value value, std::string* err) {
  const CURLcode code = curl_easy_setopt(curl, option, value);
  if (code == CURLE_OK) return true;
  const curl_easyoption* named = curl_easy_option_by_id(option);
  *err = std::string("libcurl does not take its option CURLOPT_") +
         (named != nullptr ? named->name : std::to_string(option).c_str()) +
         " for this URL: " + curl_easy_strerror(code);
  return false;
}

// Where the request goes: the URL, by HTTP or HTTPS alone, and nowhere
// else, as a redirect would carry the credentials elsewhere.
bool setTarget(CURL* curl, const std::string& url, std::string* err) {
  return setOption(curl, CURLOPT_URL, url.c_str(), err) &&
         setOption(curl, CURLOPT_PROTOCOLS_STR, "http,https", err) &&
         setOption(curl, CURLOPT_FOLLOWLOCATION, 0L, err);
}

// How it gets there: plain HTTP direct, whatever http_proxy, HTTP_PROXY or
// ALL_PROXY say; HTTPS through a proxy only as a tunnel, an IP address
// matched against the certificate's IP address entries alone; and the
// certificate checked against --ca-file's CAs where it names some.
bool setRoute(CURL* curl, const SendUrl& url, const std::string& caFile,
              std::string* err) {
  const bool routed =
      url.scheme == "https"
          ? setOption(curl, CURLOPT_HTTPPROXYTUNNEL, 1L, err) &&
                setOption(curl, CURLOPT_SSL_CTX_FUNCTION, matchAddress, err) &&
                setOption(curl, CURLOPT_SSL_CTX_DATA, &url.host, err)
          : setOption(curl, CURLOPT_PROXY, "", err);
  return routed && (caFile.empty() ||
                    setOption(curl, CURLOPT_CAINFO, caFile.c_str(), err));
}

// When it ends: the connection within kConnectSeconds and the whole
// exchange, whatever the server does, within the budget; a lone exchange's
// connection is not kept.
bool setTiming(CURL* curl, std::chrono::milliseconds budget,
               bool keepConnection, std::string* err) {
  const long timeout =
      static_cast<long>(budget.count() > 0 ? budget.count() : 1);
  return setOption(curl, CURLOPT_NOSIGNAL, 1L, err) &&
         setOption(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds, err) &&
         setOption(curl, CURLOPT_TIMEOUT_MS, timeout, err) &&
         setOption(curl, CURLOPT_FORBID_REUSE, keepConnection ? 0L : 1L, err);
}

// What goes and what comes back: the headers and the body sent, the reply
// kept within its bounds, the waits told and libcurl's reason kept.
bool setExchange(CURL* curl, const HttpRequest& request,
                 const HeaderList& headers, Received* received,
                 Progress* progress, char* errorBuffer, std::string* err) {
  bool ok = setOption(curl, CURLOPT_HTTPHEADER, headers.get(), err) &&
            setOption(curl, CURLOPT_WRITEFUNCTION, appendBody, err) &&
            setOption(curl, CURLOPT_WRITEDATA, received, err) &&
            setOption(curl, CURLOPT_HEADERFUNCTION, readHeader, err) &&
            setOption(curl, CURLOPT_HEADERDATA, received, err) &&
            setOption(curl, CURLOPT_XFERINFOFUNCTION, tellWaiting, err) &&
            setOption(curl, CURLOPT_XFERINFODATA, progress, err) &&
            setOption(curl, CURLOPT_NOPROGRESS, 0L, err) &&
            setOption(curl, CURLOPT_ERRORBUFFER, errorBuffer, err);
  if (ok && !request.body.empty()) {
    ok = setOption(curl, CURLOPT_POSTFIELDS, request.body.data(), err) &&
         setOption(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(request.body.size()), err);
  }
  return ok;
}

// The request's headers: no "100 Continue" round trip before each body.
void addHeaders(const HttpRequest& request, HeaderList* headers) {
  if (!request.accept.empty()) headers->add("Accept: " + request.accept);
  if (!request.body.empty()) {
    headers->add("Content-Type: " + request.contentType);
  }
  if (!request.authorization.empty()) {
    headers->add("Authorization: " + request.authorization);
  }
  headers->add("Expect:");
}

// The reply as the transfer's end leaves it.
HttpReply replyAfter(CURL* curl, CURLcode code, const char* errorBuffer,
                     HttpReply reply) {
  // A header line longer than libcurl's own bound (100 KB) never reaches
  // readHeader: libcurl ends the transfer as out of memory, before any of
  // the body.
  if (reply.headersTooLarge ||
      (code == CURLE_OUT_OF_MEMORY && reply.body.empty())) {
    HttpReply lost;
    lost.headersTooLarge = true;
    lost.error = kHeadersTooLargeText;
    return lost;
  }
  if (reply.tooLarge) {
    reply.body.clear();
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
  }
  if (code != CURLE_OK) {
    reply.body.clear();
    reply.error =
        errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    reply.dropped = isDropped(code);
    reply.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    return reply;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

class CurlClient : public HttpClient {
 public:
  ~CurlClient() override {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
  }

  bool open(const HttpSettings& settings, std::string* err) {
    if (!curlReady() || (curl_ = curl_easy_init()) == nullptr) {
      *err = "libcurl cannot be set up";
      return false;
    }
    caFile_ = settings.caFile;
    return true;
  }

  HttpReply send(const HttpRequest& request, std::chrono::milliseconds budget,
                 const Waiting& waiting) override {
    HttpReply reply;
    SendUrl url;
    if (!parseSendUrl(request.url, &url, &reply.error)) return reply;
    HeaderList headers;
    addHeaders(request, &headers);
    error_[0] = '\0';
    Received received{&reply, request.maxReplyBytes};
    Progress progress{&waiting, std::chrono::steady_clock::now(),
                      kWaitingSeconds};
    curl_easy_reset(curl_);
    if (!setTarget(curl_, request.url, &reply.error) ||
        !setRoute(curl_, url, caFile_, &reply.error) ||
        !setTiming(curl_, budget, request.keepConnection, &reply.error) ||
        !setExchange(curl_, request, headers, &received, &progress, error_,
                     &reply.error)) {
      return reply;
    }
    const CURLcode code = curl_easy_perform(curl_);
    return replyAfter(curl_, code, error_, std::move(reply));
  }

 private:
  CURL* curl_ = nullptr;
  std::string caFile_;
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
