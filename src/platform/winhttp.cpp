#include "platform/winhttp.h"

#include "platform/system_error.h"

namespace voruvezirud {
namespace {

// The errors that a send meets, in the words of Microsoft's documentation.
const char* knownError(unsigned long code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "The request has timed out";
    case ERROR_WINHTTP_INVALID_URL:
      return "The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "The URL specified a scheme other than http: or https:";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name cannot be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection with the server has been reset or terminated";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "The operation was canceled";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server response cannot be parsed";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "One or more errors were found in the Secure Sockets Layer "
             "(SSL) certificate sent by the server";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      // Wine's, for a certificate from a CA that the system does not trust.
      return "An error occurred having to do with a secure channel";
    case ERROR_WINHTTP_RESEND_REQUEST:
      return "The request must be resent";
    // The socket's errors, which Wine's WinHTTP passes on.
    case 10053:
      return "An established connection was aborted by the software in your "
             "host machine";
    case 10054:
      return "An existing connection was forcibly closed by the remote host";
    case 10060:
      return "A connection attempt failed because the connected party did "
             "not properly respond after a period of time";
    default:
      return nullptr;
  }
}

}  // namespace

std::string winHttpError(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr)
    message = utf8FromWide(std::wstring_view(text, length));
  if (text != nullptr) LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' ||
          message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty() && knownError(code) != nullptr)
    message = knownError(code);
  if (message.empty()) message = systemErrorText(code);
  return message + " (WinHTTP error " + std::to_string(code) + ")";
}

}  // namespace voruvezirud
