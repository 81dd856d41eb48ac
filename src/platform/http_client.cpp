#include "platform/http_client.h"

#ifdef _WIN32
#include "platform/windows_api.h"
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winhttp_error.h"
#else
#include <curl/curl.h>
#endif

namespace voruvezirud {
namespace {

constexpr long kConnectSeconds = 30;

#ifdef _WIN32

std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), size);
  return out;
}

// The errors after which the request may be tried again: the connection
// was made and then lost, or timed out.
bool isDropped(DWORD code) {
  // Wine's WinHTTP passes the socket's own errors on: WSAECONNABORTED,
  // WSAECONNRESET and WSAETIMEDOUT.
  return code == ERROR_WINHTTP_CONNECTION_ERROR ||
         code == ERROR_WINHTTP_TIMEOUT ||
         code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE || code == 10053 ||
         code == 10054 || code == 10060;
}

class Handle {
 public:
  explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

class WinHttpClient : public HttpClient {
 public:
  bool open(const HttpSettings& settings, std::string& reason) {
    const std::wstring url = wide(settings.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
      reason =
          "is not a URL that WinHTTP takes: " + winHttpError(GetLastError());
      return false;
    }
    secure_ = parts.nScheme == INTERNET_SCHEME_HTTPS;
    path_.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    path_.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path_.empty()) path_ = L"/";
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // Plain HTTP goes direct: a proxy would read the token. WinHTTP takes
    // HTTPS through a proxy as a tunnel.
    session_ = std::make_unique<Handle>(
        WinHttpOpen(L"voruvezirud-export",
                    secure_ ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
                            : WINHTTP_ACCESS_TYPE_NO_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session_->get() == nullptr) {
      reason = winHttpError(GetLastError());
      return false;
    }
    connection_ = std::make_unique<Handle>(
        WinHttpConnect(session_->get(), host.c_str(), parts.nPort, 0));
    if (connection_->get() == nullptr) {
      reason = winHttpError(GetLastError());
      return false;
    }
    setToken(settings.token);
    return true;
  }

  // Not while an abandoned request may still read the headers.
  void setToken(const std::string& token) override {
    if (stuck_) return;
    headers_ =
        L"Content-Type: application/fhir+json\r\nAccept: "
        L"application/fhir+json\r\n";
    if (!token.empty()) {
      headers_ += L"Authorization: Bearer " + wide(token) + L"\r\n";
    }
  }

  ~WinHttpClient() override {
    // A request still waits on them: they go with the process.
    if (stuck_) {
      (void)connection_.release();
      (void)session_.release();
    }
  }

  // The exchange runs on a thread of its own, so that the deadline holds
  // even where WinHTTP's timeouts only bound each read (Wine's do: a server
  // that trickles its headers is waited on for ever). One that outlasts
  // the deadline is left to the process's end, and the client takes no
  // more requests.
  HttpReply post(const std::string& body, std::chrono::milliseconds budget,
                 const Waiting& waiting) override {
    HttpReply reply;
    if (stuck_) {
      reply.error = "an earlier request to the server still waits";
      return reply;
    }
    const auto end = std::chrono::steady_clock::now() + budget;
    auto job = std::make_shared<Job>();
    job->body = body;
    std::thread([this, job, end] {
      HttpReply done = exchange(job->body, end);
      const std::lock_guard<std::mutex> lock(job->mutex);
      job->reply = std::move(done);
      job->done = true;
      job->ready.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(job->mutex);
    const auto start = std::chrono::steady_clock::now();
    // WinHTTP's own timeouts end a wait first where they can.
    const auto last = end + std::chrono::seconds(1);
    for (int waited = kWaitingSeconds;; waited += kWaitingSeconds) {
      const auto next = start + std::chrono::seconds(waited);
      if (job->ready.wait_until(lock, next < last ? next : last,
                                [&job] { return job->done; }) ||
          next >= last) {
        break;
      }
      waiting(waited);
    }
    if (!job->done) {
      stuck_ = true;
      reply.error = "no reply within the time that the Bundle may take";
      reply.dropped = true;
      return reply;
    }
    return std::move(job->reply);
  }

 private:
  struct Job {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::string body;
    HttpReply reply;
  };

  // One request and its reply. After WinHttpReceiveResponse it touches no
  // member, so a client that gave up on it may go first.
  HttpReply exchange(const std::string& body,
                     std::chrono::steady_clock::time_point end) {
    HttpReply reply;
    Handle request(WinHttpOpenRequest(
        connection_->get(), L"POST", path_.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, secure_ ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return failed(reply);
    // A redirect would carry the token elsewhere: it is an answer of its own.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy,
                     sizeof policy);
    // Each wait is bounded by what is left of the budget.
    const int left = millisecondsLeft(end);
    WinHttpSetTimeouts(
        request.get(), left,
        left < kConnectSeconds * 1000 ? left : kConnectSeconds * 1000, left,
        left);
    DWORD headersLeft = static_cast<DWORD>(left);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                     &headersLeft, sizeof headersLeft);
    if (!WinHttpSendRequest(request.get(), headers_.c_str(),
                            static_cast<DWORD>(headers_.size()),
                            const_cast<char*>(body.data()),
                            static_cast<DWORD>(body.size()),
                            static_cast<DWORD>(body.size()), 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
      return failed(reply);
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(
            request.get(),
            WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
            WINHTTP_NO_HEADER_INDEX)) {
      return failed(reply);
    }
    wchar_t retry[64];
    DWORD retrySize = sizeof retry;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_RETRY_AFTER,
                            WINHTTP_HEADER_NAME_BY_INDEX, retry, &retrySize,
                            WINHTTP_NO_HEADER_INDEX)) {
      reply.retryAfter =
          narrowAscii(std::wstring(retry, retrySize / sizeof(wchar_t)));
    }
    reply.status = static_cast<long>(status);
    const long long length = contentLength(request.get());
    if (length > static_cast<long long>(kMaxReplyBytes)) {
      reply.tooLarge = true;
      return reply;
    }
    if (!readBody(request.get(), end, reply)) return reply;
    // WinHTTP takes a reply that ends early for a whole one.
    if (length >= 0 && static_cast<long long>(reply.body.size()) != length) {
      reply.status = 0;
      reply.error = "the reply ended after " +
                    std::to_string(reply.body.size()) + " of its " +
                    std::to_string(length) + " bytes";
      reply.body.clear();
      reply.dropped = true;
    }
    return reply;
  }

  // Reads the body as it comes, within the budget and the bound; false
  // when the reply is no longer one to judge (reply says why).
  static bool readBody(HINTERNET request,
                       std::chrono::steady_clock::time_point end,
                       HttpReply& reply) {
    std::vector<char> chunk(64 * 1024);
    for (;;) {
      // A server that trickles a byte at a time never lets a single wait
      // run out: the budget is checked between the reads.
      const int left = millisecondsLeft(end);
      if (left <= 1) {
        SetLastError(ERROR_WINHTTP_TIMEOUT);
        failed(reply);
        return false;
      }
      DWORD wait = static_cast<DWORD>(left);
      WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait,
                       sizeof wait);
      DWORD ready = 0;
      if (!WinHttpQueryDataAvailable(request, &ready)) {
        failed(reply);
        return false;
      }
      if (ready == 0) return true;
      if (ready > chunk.size()) ready = static_cast<DWORD>(chunk.size());
      DWORD read = 0;
      if (!WinHttpReadData(request, chunk.data(), ready, &read)) {
        failed(reply);
        return false;
      }
      if (read == 0) return true;
      if (reply.body.size() + read > kMaxReplyBytes) {
        reply.body.clear();
        reply.tooLarge = true;
        return false;
      }
      reply.body.append(chunk.data(), read);
    }
  }

  // The Content-Length header's value, or -1 when there is none.
  static long long contentLength(HINTERNET request) {
    wchar_t text[32];
    DWORD size = sizeof text;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH,
                             WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return -1;
    }
    long long length = 0;
    const std::size_t digits = size / sizeof(wchar_t);
    if (digits == 0 || digits > 18) return -1;
    for (std::size_t i = 0; i < digits; ++i) {
      if (text[i] < L'0' || text[i] > L'9') return -1;
      length = length * 10 + (text[i] - L'0');
    }
    return length;
  }

  static int millisecondsLeft(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    return left < 1 ? 1 : left > 86400000 ? 86400000 : static_cast<int>(left);
  }

  static std::string narrowAscii(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
      out += c > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
  }

  static HttpReply& failed(HttpReply& reply) {
    const DWORD code = GetLastError();
    reply.status = 0;
    reply.error = winHttpError(code);
    reply.dropped = isDropped(code);
    return reply;
  }

  std::unique_ptr<Handle> session_;
  std::unique_ptr<Handle> connection_;
  std::wstring path_;
  std::wstring headers_;
  bool secure_ = false;
  bool stuck_ = false;
};

#else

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

  bool open(const HttpSettings& settings, std::string& reason) {
    if (!curlReady() || (curl_ = curl_easy_init()) == nullptr) {
      reason = "libcurl cannot be set up";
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
    if (!ok) reason = "libcurl does not take the settings for this URL";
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

#endif

}  // namespace

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings,
                                           std::string& reason) {
#ifdef _WIN32
  if (!settings.caFile.empty()) {
    reason =
        "--ca-file: on Windows the CA must be in the system's certificate "
        "store (certutil -addstore Root FILE, as an administrator)";
    return nullptr;
  }
  auto client = std::make_unique<WinHttpClient>();
#else
  auto client = std::make_unique<CurlClient>();
#endif
  if (!client->open(settings, reason)) return nullptr;
  return client;
}

}  // namespace voruvezirud
