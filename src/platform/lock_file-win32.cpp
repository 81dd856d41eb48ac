// The lock file on Windows: shared with every other handle, as LockFileEx's
// lock, not the sharing mode, is what bars another run.
#include "platform/lock_file.h"
#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {

std::unique_ptr<LockFile> LockFile::open(const std::string& path,
                                         const std::string& /*like*/,
                                         std::string* err) {
  const HANDLE file =
      CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *err = systemErrorText(GetLastError());
    return nullptr;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *err = "is not a regular file";
    CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<LockFile>(new LockFile(file));
}

LockFile::~LockFile() { CloseHandle(static_cast<HANDLE>(handle_)); }

}  // namespace voruvezirud
