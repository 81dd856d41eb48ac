// What the programs' WinHTTP code shares (Windows only): a handle that
// closes itself, and WinHTTP's errors in words; text goes to WinHTTP as
// UTF-16 (utf16.h).
#ifndef VORUVEZIRUD_PLATFORM_WINHTTP_H_
#define VORUVEZIRUD_PLATFORM_WINHTTP_H_

#include "platform/windows_api.h"
// windows.h first: winhttp.h needs its types.
#include <winhttp.h>

#include <string>

#include "platform/utf16.h"

namespace voruvezirud {

// A WinHTTP handle, closed when it goes.
class WinHttpHandle {
 public:
  explicit WinHttpHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  WinHttpHandle(const WinHttpHandle&) = delete;
  WinHttpHandle& operator=(const WinHttpHandle&) = delete;
  ~WinHttpHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  // For a handle that was closed elsewhere.
  void release() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

// The words for a WinHTTP error code (or a system one), with the code: from
// winhttp.dll's own messages, or this program's where the system has none
// (Wine's winhttp.dll holds none).
std::string winHttpError(unsigned long code);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_WINHTTP_H_
