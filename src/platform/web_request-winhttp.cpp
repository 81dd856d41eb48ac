#include "platform/web_request.h"
#include "platform/windows_api.h"
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <vector>

#include "platform/server_ca.h"
#include "platform/system_error.h"
#include "platform/winhttp.h"

namespace voruvezirud {
namespace {

// WinHTTP's errors have their texts in winhttp.dll, not in the system's.
std::string winHttpError(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<char*>(&text),
      0, nullptr);
  std::string message =
      length > 0 && text != nullptr ? std::string(text, length) : "";
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = systemErrorText(code);
  return message + " (WinHTTP error " + std::to_string(code) + ")";
}

WebReply failed(WebReply reply) {
  reply.status = 0;
  reply.body.clear();
  reply.error = winHttpError(GetLastError());
  return reply;
}

}  // namespace

WebReply fetchUrl(const WebRequest& request) {
  WebReply reply;
  const std::wstring url = wideFromUtf8(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return failed(reply);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // A clinic's own CA, for HTTPS alone, as on Linux.
  std::unique_ptr<ServerCa> ca;
  if (secure && !request.caFile.empty()) {
    ca = ServerCa::load(request.caFile, host, &reply.error);
    if (!ca) {
      reply.error = "--ca-file: " + reply.error;
      return reply;
    }
  }
  // A proxy would read plain HTTP, secret and all.
  WinHttpHandle session(WinHttpOpen(
      L"voruvezirud-export",
      secure ? WINHTTP_ACCESS_TYPE_DEFAULT_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.get() == nullptr) return failed(reply);
  const int millis = static_cast<int>(request.seconds * 1000);
  WinHttpSetTimeouts(session.get(), millis, millis, millis, millis);
  WinHttpHandle connection(
      WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (connection.get() == nullptr) return failed(reply);
  if (ca && !ca->admits(connection.get(), path, millis, &reply.error)) {
    return reply;
  }
  const bool post = !request.body.empty();
  WinHttpHandle exchange(WinHttpOpenRequest(
      connection.get(), post ? L"POST" : L"GET", path.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      secure ? WINHTTP_FLAG_SECURE : 0));
  if (exchange.get() == nullptr) return failed(reply);
  ServerCa::Verdict verdict;
  if (ca && !ca->guard(exchange.get(), &verdict, &reply.error)) return reply;
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy,
                   sizeof policy);
  // One request and done: a pooled connection that the server has closed
  // meanwhile (Wine keeps them across sessions) would be reset.
  DWORD feature = WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(exchange.get(), WINHTTP_OPTION_DISABLE_FEATURE, &feature,
                   sizeof feature);
  std::wstring headers = L"Accept: application/json\r\n";
  if (post)
    headers += L"Content-Type: " + wideFromUtf8(request.contentType) + L"\r\n";
  if (!request.authorization.empty()) {
    headers +=
        L"Authorization: " + wideFromUtf8(request.authorization) + L"\r\n";
  }
  if (!WinHttpSendRequest(exchange.get(), headers.c_str(),
                          static_cast<DWORD>(headers.size()),
                          const_cast<char*>(request.body.data()),
                          static_cast<DWORD>(request.body.size()),
                          static_cast<DWORD>(request.body.size()), 0) ||
      !WinHttpReceiveResponse(exchange.get(), nullptr)) {
    if (!verdict.refused) return failed(reply);
    // The check closed the request before it went.
    exchange.release();
    reply.error = verdict.reason;
    return reply;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(
          exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
          WINHTTP_NO_HEADER_INDEX)) {
    return failed(reply);
  }
  std::vector<char> chunk(16 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(exchange.get(), chunk.data(),
                         static_cast<DWORD>(chunk.size()), &read)) {
      return failed(reply);
    }
    if (read == 0) break;
    if (reply.body.size() + read > request.maxReplyBytes) {
      reply.tooLarge = true;
      reply.body.clear();
      reply.error = "its reply is longer than " +
                    std::to_string(request.maxReplyBytes) + " bytes";
      return reply;
    }
    reply.body.append(chunk.data(), read);
  }
  reply.status = static_cast<long>(status);
  return reply;
}

}  // namespace voruvezirud
