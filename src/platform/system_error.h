// The system's own words for why a call failed, for one-line messages: one
// text for both platforms, whatever kind of code the system gives.
#ifndef VORUVEZIRUD_PLATFORM_SYSTEM_ERROR_H_
#define VORUVEZIRUD_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace voruvezirud {

#ifdef _WIN32
// A DWORD from GetLastError.
using SystemErrorCode = unsigned long;
#else
// An errno value.
using SystemErrorCode = int;
#endif

// The calling thread's last error code: GetLastError() or errno.
SystemErrorCode lastSystemError();

// The system's message for the code, without the full stop and line break
// that Windows ends its messages in ("No such file or directory").
std::string systemErrorText(SystemErrorCode code);

// The C library's message for an errno value, on either platform, for the
// calls that report through errno on Windows too.
std::string errnoText(int error);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SYSTEM_ERROR_H_
