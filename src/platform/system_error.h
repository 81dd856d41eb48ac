// The system's own words for why a call failed, for one-line messages.
#ifndef VORUVEZIRUD_PLATFORM_SYSTEM_ERROR_H_
#define VORUVEZIRUD_PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace voruvezirud {

#ifdef _WIN32
// The message that Windows has for an error code (a DWORD), without the full
// stop and line break it ends in.
std::string describeSystemError(unsigned long code);
#endif

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SYSTEM_ERROR_H_
