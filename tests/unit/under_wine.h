// Whether the Windows build runs under Wine, which differs from Windows in
// a few things that the tests name where they leave them out.
#ifndef VORUVEZIRUD_TESTS_UNDER_WINE_H_
#define VORUVEZIRUD_TESTS_UNDER_WINE_H_

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace voruvezirud {

inline bool underWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_UNDER_WINE_H_
