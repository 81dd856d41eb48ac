#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {

SystemErrorCode lastSystemError() { return GetLastError(); }

// In UTF-8, as every message's text: the ANSI form would be in the ANSI
// code page, which is not the console's.
std::string systemErrorText(SystemErrorCode code) {
  wchar_t buffer[512];
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  std::string reason = utf8FromWide(std::wstring_view(buffer, length));
  // The system's messages end in a full stop and a line break.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(code);
  return reason;
}

}  // namespace voruvezirud
