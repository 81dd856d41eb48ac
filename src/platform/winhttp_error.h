// WinHTTP's errors in words (Windows only).
#ifndef VORUVEZIRUD_PLATFORM_WINHTTP_ERROR_H_
#define VORUVEZIRUD_PLATFORM_WINHTTP_ERROR_H_

#include <string>

namespace voruvezirud {

// The words for a WinHTTP error code (or a system one), with the code: from
// winhttp.dll's own messages, or this program's where the system has none
// (Wine's winhttp.dll holds none).
std::string winHttpError(unsigned long code);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_WINHTTP_ERROR_H_
