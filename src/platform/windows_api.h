// The Windows API, without the min and max macros that break the standard
// library's, and without its rarely used parts.
#ifndef VORUVEZIRUD_PLATFORM_WINDOWS_API_H_
#define VORUVEZIRUD_PLATFORM_WINDOWS_API_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#endif  // VORUVEZIRUD_PLATFORM_WINDOWS_API_H_
