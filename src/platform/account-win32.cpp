// The account's name on Windows, from GetUserNameW, as UTF-8.
#include "platform/account.h"
#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {

bool accountName(std::string* name, std::string* err) {
  // UNLEN (256) and its terminating NUL.
  wchar_t buffer[257];
  DWORD size = 257;
  if (!::GetUserNameW(buffer, &size) || size <= 1) {
    *err = systemErrorText(::GetLastError());
    return false;
  }
  *name = utf8FromWide(std::wstring_view(buffer, size - 1));
  return true;
}

}  // namespace voruvezirud
