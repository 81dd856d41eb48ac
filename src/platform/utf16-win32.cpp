// UTF-8 and UTF-16 by the system's own converters.
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  }
  return wide;
}

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr,
                                       0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size,
                        nullptr, nullptr);
  }
  return narrow;
}

std::wstring widePath(const std::string& path) { return wideFromUtf8(path); }

}  // namespace voruvezirud
