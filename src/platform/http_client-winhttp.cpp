// HTTP from WinHTTP, part of the system, on Windows.
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/http_client.h"
#include "platform/send_url.h"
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

// A connection's server: WinHTTP keeps one connection handle for each.
struct Server {
  bool secure;
  std::wstring host;
  INTERNET_PORT port;
  bool operator<(const Server& other) const {
    return std::tie(secure, host, port) <
           std::tie(other.secure, other.host, other.port);
  }
};

// One request as WinHTTP takes it: its server, path and headers.
struct Exchange {
  HINTERNET connection = nullptr;
  // --ca-file's check of the server, for HTTPS where it is given.
  const ServerCa* ca = nullptr;
  bool secure = false;
  std::wstring path;
  std::wstring headers;
  const char* verb = "GET";
  std::string body;
  std::size_t maxReplyBytes = kMaxReplyBytes;
  bool keepConnection = true;
};

class WinHttpClient : public HttpClient {
 public:
  explicit WinHttpClient(std::string caFile) : caFile_(std::move(caFile)) {}

  ~WinHttpClient() override {
    // A request still waits on them: they go with the process.
    if (stuck_) {
      for (auto& entry : connections_) (void)entry.second.release();
      for (auto& entry : cas_) (void)entry.second.release();
      (void)direct_.release();
      (void)proxied_.release();
    }
  }

  // The exchange runs on a thread of its own, so that the deadline holds
  // even where WinHTTP's timeouts only bound each read (Wine's do: a server
  // that trickles its headers is waited on for ever). One that outlasts
  // the deadline is left to the process's end, and the client takes no
  // more requests. Every other exchange's thread has ended before the next
  // one starts: under Wine, a thread begun while a detached one was still
  // ending sometimes never ran, and its request waited for the deadline.
  HttpReply send(const HttpRequest& request, std::chrono::milliseconds budget,
                 const Waiting& waiting) override {
    HttpReply reply;
    if (stuck_) {
      reply.error = "an earlier request still waits for its reply";
      return reply;
    }
    auto job = std::make_shared<Job>();
    if (!prepare(request, &job->exchange, &reply.error)) return reply;
    const auto end = std::chrono::steady_clock::now() + budget;
    std::thread worker([job, end] {
      HttpReply done = exchange(job->exchange, end);
      const std::lock_guard<std::mutex> lock(job->mutex);
      job->reply = std::move(done);
      job->done = true;
      job->ready.notify_one();
    });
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
      if (waiting) waiting(waited);
    }
    if (!job->done) {
      worker.detach();
      stuck_ = true;
      reply.error = "no reply within the time given";
      reply.dropped = true;
      reply.timedOut = true;
      return reply;
    }
    lock.unlock();
    worker.join();
    return std::move(job->reply);
  }

 private:
  struct Job {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    Exchange exchange;
    HttpReply reply;
  };

  // The request's URL checked and cracked, and its connection; false with
  // the reason when the URL is none to send to.
  bool prepare(const HttpRequest& request, Exchange* exchange,
               std::string* err) {
    SendUrl checked;
    if (!parseSendUrl(request.url, &checked, err)) return false;
    const std::wstring url = wideFromUtf8(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
      *err = "not a URL: " + winHttpError(GetLastError());
      return false;
    }
    // The scheme as the check read it, in any case.
    exchange->secure = checked.scheme == "https";
    exchange->path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    exchange->path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (exchange->path.empty()) exchange->path = L"/";
    // Wine's parser gives an IPv6 address as "[" alone.
    const std::wstring host =
        checked.host.find(':') != std::string::npos
            ? wideFromUtf8("[" + checked.host + "]")
            : std::wstring(parts.lpszHostName, parts.dwHostNameLength);
    const Server server{exchange->secure, host, parts.nPort};
    exchange->connection = connectionTo(server, err);
    if (exchange->connection == nullptr) return false;
    // A clinic's own CA, for HTTPS alone, as on Linux.
    if (exchange->secure && !caFile_.empty()) {
      std::unique_ptr<ServerCa>& ca = cas_[server];
      if (!ca) ca = ServerCa::load(caFile_, host, err);
      if (!ca) {
        *err = "--ca-file: " + *err;
        return false;
      }
      exchange->ca = ca.get();
    }
    if (!request.accept.empty()) {
      exchange->headers += L"Accept: " + wideFromUtf8(request.accept) + L"\r\n";
    }
    if (!request.body.empty()) {
      exchange->verb = "POST";
      exchange->headers +=
          L"Content-Type: " + wideFromUtf8(request.contentType) + L"\r\n";
    }
    if (!request.authorization.empty()) {
      exchange->headers +=
          L"Authorization: " + wideFromUtf8(request.authorization) + L"\r\n";
    }
    exchange->body = request.body;
    exchange->maxReplyBytes = request.maxReplyBytes;
    exchange->keepConnection = request.keepConnection;
    return true;
  }

  // The connection handle for the server, made at its first request. Plain
  // HTTP goes direct: a proxy would read what it carries. WinHTTP takes
  // HTTPS through a proxy as a tunnel.
  HINTERNET connectionTo(const Server& server, std::string* err) {
    const auto found = connections_.find(server);
    if (found != connections_.end()) return found->second->get();
    std::unique_ptr<WinHttpHandle>& session =
        server.secure ? proxied_ : direct_;
    if (!session) {
      session = std::make_unique<WinHttpHandle>(
          WinHttpOpen(L"voruvezirud-export",
                      server.secure ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY
                                    : WINHTTP_ACCESS_TYPE_NO_PROXY,
                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (session->get() == nullptr) {
      *err = winHttpError(GetLastError());
      session.reset();
      return nullptr;
    }
    auto connection = std::make_unique<WinHttpHandle>(
        WinHttpConnect(session->get(), server.host.c_str(), server.port, 0));
    if (connection->get() == nullptr) {
      *err = winHttpError(GetLastError());
      return nullptr;
    }
    HINTERNET handle = connection->get();
    connections_[server] = std::move(connection);
    return handle;
  }

  // One request and its reply. It touches no member, so a client that gave
  // up on it may go first.
  static HttpReply exchange(const Exchange& made,
                            std::chrono::steady_clock::time_point end) {
    HttpReply reply;
    if (made.ca != nullptr &&
        !made.ca->admits(made.connection, made.path, millisecondsLeft(end),
                         &reply.error)) {
      return reply;
    }
    WinHttpHandle request(WinHttpOpenRequest(
        made.connection, made.verb[0] == 'P' ? L"POST" : L"GET",
        made.path.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, made.secure ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return failed(reply);
    ServerCa::Verdict verdict;
    if (made.ca != nullptr &&
        !made.ca->guard(request.get(), &verdict, &reply.error)) {
      return reply;
    }
    applyRules(request.get(), made.keepConnection, end);
    if (!sendRequest(request.get(), made)) {
      if (!verdict.refused) return failed(reply);
      // The check closed the request before it went.
      request.release();
      reply.error = verdict.reason;
      return reply;
    }
    readReply(request.get(), made.maxReplyBytes, end, reply);
    return reply;
  }

  // The rules that every request keeps, as libcurl's client keeps them: no
  // redirect, the headers' bound, each wait within what is left of the
  // budget, and no pooled connection for a lone exchange.
  static void applyRules(HINTERNET request, bool keepConnection,
                         std::chrono::steady_clock::time_point end) {
    if (!keepConnection) {
      // A pooled connection that the server has closed meanwhile (Wine
      // keeps them across requests) would only be reset.
      DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
      WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature,
                       sizeof feature);
    }
    DWORD headerBound = static_cast<DWORD>(kMaxHeaderBytes);
    WinHttpSetOption(request, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE,
                     &headerBound, sizeof headerBound);
    // A redirect would carry the token elsewhere: it is an answer of its own.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &policy,
                     sizeof policy);
    const int left = millisecondsLeft(end);
    WinHttpSetTimeouts(
        request, left,
        left < kConnectSeconds * 1000 ? left : kConnectSeconds * 1000, left,
        left);
    DWORD headersLeft = static_cast<DWORD>(left);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                     &headersLeft, sizeof headersLeft);
  }

  // Sends the request's headers and body and waits for the reply's
  // headers; false with GetLastError's code when either fails.
  static bool sendRequest(HINTERNET request, const Exchange& made) {
    return WinHttpSendRequest(
               request,
               made.headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS
                                    : made.headers.c_str(),
               static_cast<DWORD>(made.headers.size()),
               made.body.empty() ? WINHTTP_NO_REQUEST_DATA
                                 : const_cast<char*>(made.body.data()),
               static_cast<DWORD>(made.body.size()),
               static_cast<DWORD>(made.body.size()), 0) &&
           WinHttpReceiveResponse(request, nullptr);
  }

  // The reply whose headers came: its status and Retry-After within the
  // headers' bound, and its body within the reply's bound and the budget,
  // whole as its Content-Length says.
  static void readReply(HINTERNET request, std::size_t bound,
                        std::chrono::steady_clock::time_point end,
                        HttpReply& reply) {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(
            request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
            WINHTTP_NO_HEADER_INDEX)) {
      failed(reply);
      return;
    }
    // Wine's WinHTTP keeps no bound on the headers: the bound is checked
    // here too.
    if (headerBytes(request) > kMaxHeaderBytes) {
      SetLastError(ERROR_WINHTTP_HEADER_SIZE_OVERFLOW);
      failed(reply);
      return;
    }
    reply.retryAfter = retryAfter(request);
    reply.status = static_cast<long>(status);
    const long long length = contentLength(request);
    if (length > static_cast<long long>(bound)) {
      reply.tooLarge = true;
      return;
    }
    if (!readBody(request, end, bound, reply)) return;
    // WinHTTP takes a reply that ends early for a whole one.
    if (length >= 0 && static_cast<long long>(reply.body.size()) != length) {
      reply.status = 0;
      reply.error = "the reply ended after " +
                    std::to_string(reply.body.size()) + " of its " +
                    std::to_string(length) + " bytes";
      reply.body.clear();
      reply.dropped = true;
    }
  }

  // Reads the body as it comes, within the budget and the bound; false
  // when the reply is no longer one to judge (reply says why).
  static bool readBody(HINTERNET request,
                       std::chrono::steady_clock::time_point end,
                       std::size_t bound, HttpReply& reply) {
    std::vector<char> chunk(std::size_t{64} * 1024);
    for (;;) {
      // A server that trickles a byte at a time never lets a single wait
      // run out: the budget is checked between the reads.
      const int left = millisecondsLeft(end);
      if (left <= 1) {
        SetLastError(ERROR_WINHTTP_TIMEOUT);
        failed(reply);
        reply.timedOut = true;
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
      if (reply.body.size() + read > bound) {
        reply.body.clear();
        reply.tooLarge = true;
        return false;
      }
      reply.body.append(chunk.data(), read);
    }
  }

  // The reply's headers' length as received, in characters.
  static std::size_t headerBytes(HINTERNET request) {
    DWORD size = 0;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                            WINHTTP_HEADER_NAME_BY_INDEX,
                            WINHTTP_NO_OUTPUT_BUFFER, &size,
                            WINHTTP_NO_HEADER_INDEX) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return 0;
    }
    return size / sizeof(wchar_t);
  }

  // The Retry-After header's value, of any length up to the headers' own
  // bound (its seconds may have any number of digits), or none.
  static std::string retryAfter(HINTERNET request) {
    std::wstring value(64, L'\0');
    for (int tries = 0; tries < 2; ++tries) {
      DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &value[0], &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        value.resize(size / sizeof(wchar_t));
        return narrowAscii(value);
      }
      if (GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
          size > kMaxHeaderBytes * sizeof(wchar_t)) {
        return std::string();
      }
      value.assign(size / sizeof(wchar_t) + 1, L'\0');
    }
    return std::string();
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
    if (code == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) {
      reply.headersTooLarge = true;
      reply.error = kHeadersTooLargeText;
      reply.dropped = reply.timedOut = false;
      return reply;
    }
    reply.error = winHttpError(code);
    reply.dropped = isDropped(code);
    reply.timedOut = code == ERROR_WINHTTP_TIMEOUT || code == 10060;
    return reply;
  }

  // The sessions for plain HTTP (never through a proxy) and for HTTPS (a
  // tunnel through the system's proxy, where it has one), made when first
  // needed, and a connection for each server.
  std::unique_ptr<WinHttpHandle> direct_;
  std::unique_ptr<WinHttpHandle> proxied_;
  std::map<Server, std::unique_ptr<WinHttpHandle>> connections_;
  // --ca-file's PEM file, and its check of each HTTPS server.
  std::string caFile_;
  std::map<Server, std::unique_ptr<ServerCa>> cas_;
  bool stuck_ = false;
};

}  // namespace

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings,
                                           std::string* err) {
  // The CA file is read now, so that one that cannot be used is refused
  // before anything is sent; each server's check is made at its first
  // request.
  if (!settings.caFile.empty() &&
      !ServerCa::load(settings.caFile, std::wstring(), err)) {
    *err = "--ca-file: " + *err;
    return nullptr;
  }
  return std::make_unique<WinHttpClient>(settings.caFile);
}

}  // namespace voruvezirud
