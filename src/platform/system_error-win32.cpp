#include "platform/system_error.h"
#include "platform/windows_api.h"

namespace voruvezirud {

SystemErrorCode lastSystemError() { return GetLastError(); }

std::string systemErrorText(SystemErrorCode code) {
  char buffer[512];
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string reason(buffer, length);
  // The system's messages end in a full stop and a line break.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(code);
  return reason;
}

}  // namespace voruvezirud
