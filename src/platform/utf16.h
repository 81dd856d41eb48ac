// Text between the programs' UTF-8 and the UTF-16 that Windows' wide calls
// take and give (Windows only). Every path goes to the system through
// widePath, the one place where a path turns into UTF-16: the ANSI calls
// would take it in the ANSI code page, which lacks most of the world's
// letters.
#ifndef VORUVEZIRUD_PLATFORM_UTF16_H_
#define VORUVEZIRUD_PLATFORM_UTF16_H_

#include <string>
#include <string_view>

namespace voruvezirud {

// UTF-8 text as UTF-16; a byte that is not UTF-8 becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view text);

// UTF-16 text as UTF-8; a lone surrogate, which no UTF-8 can carry,
// becomes U+FFFD.
std::string utf8FromWide(std::wstring_view text);

// A path of the programs (UTF-8, from the command line or made of its
// parts) as the wide file calls (CreateFileW and the like) take it.
std::wstring widePath(const std::string& path);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_UTF16_H_
