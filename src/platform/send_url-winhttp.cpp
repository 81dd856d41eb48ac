#include "platform/windows_api.h"
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include "platform/send_url-platform.h"
#include "platform/send_url.h"
#include "platform/text.h"
#include "platform/winhttp.h"

namespace voruvezirud {
namespace {

// A host name as ASCII, in lower case; any other character makes it "?",
// which is no loopback name.
std::string loweredAscii(const wchar_t* text, DWORD length) {
  std::string out;
  for (DWORD i = 0; i < length; ++i) {
    const wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') {
      out += static_cast<char>(c - L'A' + 'a');
    } else if (c > 0 && c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace

bool crackSendUrl(const std::string& url, SendUrl* parts, std::string* err) {
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      *err = "the URL holds a space or a control character";
      return false;
    }
  }
  const std::wstring text = wideFromUtf8(url);
  URL_COMPONENTS cracked{};
  cracked.dwStructSize = sizeof cracked;
  cracked.dwSchemeLength = static_cast<DWORD>(-1);
  cracked.dwHostNameLength = static_cast<DWORD>(-1);
  cracked.dwUserNameLength = static_cast<DWORD>(-1);
  cracked.dwPasswordLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(text.c_str(), 0, 0, &cracked)) {
    *err = "not a URL: " + winHttpError(GetLastError());
    return false;
  }
  parts->scheme = loweredAscii(cracked.lpszScheme, cracked.dwSchemeLength);
  parts->host = loweredAscii(cracked.lpszHostName, cracked.dwHostNameLength);
  parts->userinfo =
      cracked.dwUserNameLength > 0 || cracked.dwPasswordLength > 0;
  // Wine's parser gives an IPv6 address as "[" alone; its brackets hold it
  // in the URL itself.
  if (parts->host == "[") {
    const std::size_t open = url.find('[');
    const std::size_t close = url.find(']', open);
    parts->host = close == std::string::npos
                      ? std::string()
                      : asciiLower(url.substr(open, close - open + 1));
  }
  return true;
}

}  // namespace voruvezirud
