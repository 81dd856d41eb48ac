// Shows what Windows programs under Wine see of a file removed while another
// handle has it open: the removal waits for the last handle, but the name
// still opens the same file meanwhile (Windows refuses that open while the
// removal is pending, or, where a removal takes the name away at once,
// opens a new file), no handle tells that the file is about to go, and what
// is written through a handle opened meanwhile goes with the file. A save
// that removed its new file this way lost the report of another run that
// opened it meanwhile.
// Not part of the build or the tests (the command is one line):
// clang-format off
//   x86_64-w64-mingw32-g++-posix -static -o removal.exe bench/wine_removal_pending.cpp
//   wine64 removal.exe   (in a scratch folder)
// clang-format on
#include <windows.h>

#include <cstdio>

namespace {

HANDLE openAlways(const char* path) {
  return CreateFileA(path, GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool exists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main() {
  const char* path = "removal-pending.txt";
  DeleteFileA(path);
  HANDLE first = openAlways(path);
  std::printf("removal while a handle is open: %s\n",
              DeleteFileA(path) ? "accepted" : "refused");
  HANDLE second = openAlways(path);
  std::printf("open meanwhile: %s, error %lu (183: the file already exists)\n",
              second != INVALID_HANDLE_VALUE ? "succeeded" : "refused",
              GetLastError());
  FILE_STANDARD_INFO info{};
  GetFileInformationByHandleEx(first, FileStandardInfo, &info, sizeof info);
  std::printf("the first handle says the removal is pending: %s\n",
              info.DeletePending ? "yes" : "no");
  DWORD written = 0;
  if (second != INVALID_HANDLE_VALUE) {
    WriteFile(second, "a report\r\n", 10, &written, nullptr);
    CloseHandle(second);
  }
  std::printf("wrote %lu bytes through the handle opened meanwhile\n", written);
  CloseHandle(first);
  std::printf("after the last handle closed, the file %s\n",
              exists(path) ? "is there" : "is gone, with what was written");
  return 0;
}
