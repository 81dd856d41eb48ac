// HTTP from WinHTTP, part of the system, on Windows.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "platform/server_ca.h"
#include "platform/winhttp.h"

namespace voruvezirud {
namespace {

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

class WinHttpClient : public HttpClient {
 public:
  bool open(const HttpSettings& settings, std::string* err) {
    const std::wstring url = wideFromUtf8(settings.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
      *err = "is not a URL that WinHTTP takes: " + winHttpError(GetLastError());
      return false;
    }
    secure_ = parts.nScheme == INTERNET_SCHEME_HTTPS;
    path_.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    path_.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path_.empty()) path_ = L"/";
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // Plain HTTP goes direct: a proxy would read the token. WinHTTP takes
    // HTTPS through a proxy as a tunnel.
    session_ = std::make_unique<WinHttpHandle>(
        WinHttpOpen(L"voruvezirud-export",
                    secure_ ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
                            : WINHTTP_ACCESS_TYPE_NO_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session_->get() == nullptr) {
      *err = winHttpError(GetLastError());
      return false;
    }
    connection_ = std::make_unique<WinHttpHandle>(
        WinHttpConnect(session_->get(), host.c_str(), parts.nPort, 0));
    if (connection_->get() == nullptr) {
      *err = winHttpError(GetLastError());
      return false;
    }
    // A clinic's own CA, for HTTPS alone, as on Linux.
    if (secure_ && !settings.caFile.empty()) {
      ca_ = ServerCa::load(settings.caFile, host, err);
      if (!ca_) {
        *err = "--ca-file: " + *err;
        return false;
      }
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
      headers_ += L"Authorization: Bearer " + wideFromUtf8(token) + L"\r\n";
    }
  }

  ~WinHttpClient() override {
    // A request still waits on them: they go with the process.
    if (stuck_) {
      (void)connection_.release();
      (void)session_.release();
      (void)ca_.release();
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
    if (ca_ && !ca_->admits(connection_->get(), path_, millisecondsLeft(end),
                            &reply.error)) {
      return reply;
    }
    WinHttpHandle request(WinHttpOpenRequest(
        connection_->get(), L"POST", path_.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, secure_ ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return failed(reply);
    ServerCa::Verdict verdict;
    if (ca_ && !ca_->guard(request.get(), &verdict, &reply.error)) return reply;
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
      if (!verdict.refused) return failed(reply);
      // The check closed the request before it went.
      request.release();
      reply.error = verdict.reason;
      return reply;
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

  std::unique_ptr<WinHttpHandle> session_;
  std::unique_ptr<WinHttpHandle> connection_;
  std::unique_ptr<ServerCa> ca_;
  std::wstring path_;
  std::wstring headers_;
  bool secure_ = false;
  bool stuck_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings,
                                           std::string* err) {
  auto client = std::make_unique<WinHttpClient>();
  if (!client->open(settings, err)) return nullptr;
  return client;
}

}  // namespace voruvezirud
