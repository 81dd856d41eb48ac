#include "platform/http_client.h"

#ifdef _WIN32
#include "platform/windows_api.h"
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <vector>

#include "platform/system_error.h"
#else
#include <curl/curl.h>
#endif

namespace voruvezirud {
namespace {

// A reply that stalls this long is taken for a lost connection.
constexpr long kStallSeconds = 300;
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

std::string narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                       static_cast<int>(text.size()), nullptr,
                                       0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      out.data(), size, nullptr, nullptr);
  return out;
}

// WinHTTP's errors have their texts in winhttp.dll, not in the system's.
std::string winHttpError(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    message = narrow(std::wstring(text, length));
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' ||
            message.back() == '.')) {
      message.pop_back();
    }
  }
  if (text != nullptr) LocalFree(text);
  if (message.empty()) message = systemErrorText(code);
  return message + " (WinHTTP error " + std::to_string(code) + ")";
}

// The errors after which the request may be tried again: the connection
// was made and then lost, or timed out.
bool isDropped(DWORD code) {
  return code == ERROR_WINHTTP_CONNECTION_ERROR ||
         code == ERROR_WINHTTP_TIMEOUT ||
         code == ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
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
    session_ = std::make_unique<Handle>(
        WinHttpOpen(L"voruvezirud-export", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session_->get() == nullptr) {
      reason = winHttpError(GetLastError());
      return false;
    }
    WinHttpSetTimeouts(session_->get(), 0, kConnectSeconds * 1000,
                       kStallSeconds * 1000, kStallSeconds * 1000);
    connection_ = std::make_unique<Handle>(
        WinHttpConnect(session_->get(), host.c_str(), parts.nPort, 0));
    if (connection_->get() == nullptr) {
      reason = winHttpError(GetLastError());
      return false;
    }
    headers_ =
        L"Content-Type: application/fhir+json\r\nAccept: "
        L"application/fhir+json\r\n";
    if (!settings.token.empty()) {
      headers_ += L"Authorization: Bearer " + wide(settings.token) + L"\r\n";
    }
    return true;
  }

  HttpReply post(const std::string& body) override {
    HttpReply reply;
    Handle request(WinHttpOpenRequest(
        connection_->get(), L"POST", path_.c_str(), nullptr, WINHTTP_NO_REFERER,
        WINHTTP_DEFAULT_ACCEPT_TYPES, secure_ ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) return failed(reply);
    // A redirect would carry the token elsewhere: it is an answer of its own.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy,
                     sizeof policy);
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
          narrow(std::wstring(retry, retrySize / sizeof(wchar_t)));
    }
    std::vector<char> chunk(64 * 1024);
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(request.get(), chunk.data(),
                           static_cast<DWORD>(chunk.size()), &read)) {
        return failed(reply);
      }
      if (read == 0) break;
      reply.body.append(chunk.data(), read);
    }
    reply.status = static_cast<long>(status);
    return reply;
  }

 private:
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
};

#else

// libcurl's global state, set up once for the program.
bool curlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count,
                       void* reply) {
  static_cast<HttpReply*>(reply)->body.append(data, size * count);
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
    std::string token;
    if (!settings.token.empty())
      token = "Authorization: Bearer " + settings.token;
    for (const char* header :
         {"Content-Type: application/fhir+json",
          "Accept: application/fhir+json",
          // No "100 Continue" round trip before each Bundle.
          "Expect:", token.empty() ? nullptr : token.c_str()}) {
      if (header != nullptr) headers_ = curl_slist_append(headers_, header);
    }
    // A redirect is not followed: it would carry the token elsewhere.
    const bool ok =
        curl_easy_setopt(curl_, CURLOPT_URL, settings.url.c_str()) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https") ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectSeconds) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, kStallSeconds) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, appendBody) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, readHeader) ==
            CURLE_OK &&
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_) == CURLE_OK &&
        (settings.caFile.empty() ||
         curl_easy_setopt(curl_, CURLOPT_CAINFO, settings.caFile.c_str()) ==
             CURLE_OK);
    if (!ok) reason = "libcurl does not take the settings for this URL";
    return ok;
  }

  HttpReply post(const std::string& body) override {
    HttpReply reply;
    error_[0] = '\0';
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply);
    const CURLcode code = curl_easy_perform(curl_);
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
