// A Windows program that notes that it ran: it appends its command line, in
// UTF-8, as one line to the file named as itself with ".log" added
// (icacls.exe.log beside icacls.exe), and ends with the status written in
// the file named as itself with ".status" added, or 0 without one. Copied
// under a system command's name, it shows which command line an installer
// gave that command, and a failing one; planted in a folder, it shows
// whether anything ran it from there.
#include <fstream>
#include <string>

#include "platform/windows_api.h"

namespace {

// The program's own path, as the files beside it are named after it.
std::wstring ownPath() {
  std::wstring path(32768, L'\0');
  DWORD length =
      GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
  path.resize(length);
  return path;
}

// The wide text in UTF-8, which the test reads.
std::string utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(),
                                 static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                      &bytes[0], size, nullptr, nullptr);
  return bytes;
}

}  // namespace

int main() {
  std::wstring self = ownPath();
  std::ofstream((self + L".log").c_str(), std::ios::app)
      << utf8(GetCommandLineW()) << "\n";
  int status = 0;
  std::ifstream((self + L".status").c_str()) >> status;
  return status;
}
