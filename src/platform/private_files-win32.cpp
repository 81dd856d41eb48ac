// Private files on Windows, where a new file or folder takes its parent
// folder's permissions.
#include <direct.h>

#include <algorithm>
#include <cerrno>

#include "platform/private_files.h"
#include "platform/system_error.h"
#include "platform/windows_api.h"

namespace voruvezirud {

bool makePrivateFolder(const std::string& path, std::string* err) {
  errno = 0;
  if (::_mkdir(path.c_str()) == 0) return true;
  *err = errnoText(errno != 0 ? errno : EIO);
  return false;
}

bool othersMayRead(const std::string& /*path*/, unsigned* /*mode*/) {
  return false;
}

// Windows names no FIFO or device in a folder; a pipe's or device's own name
// is refused when it is read.
const char* specialFileKind(const std::string& /*path*/) { return nullptr; }

bool readRegularFile(const std::string& path, std::size_t maxBytes,
                     std::string* bytes, std::string* err) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *err = errnoText(EISDIR);
    return false;
  }
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // In the C library's words, as the programs' other file messages.
    const DWORD error = GetLastError();
    *err = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? errnoText(ENOENT)
           : error == ERROR_ACCESS_DENIED ? errnoText(EACCES)
                                          : systemErrorText(error);
    return false;
  }
  // A pipe or a device ("CON", "\\.\pipe\...") in a file's place.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *err = "is a pipe or a device, not a regular file";
    CloseHandle(file);
    return false;
  }
  bytes->assign(maxBytes + 1, '\0');
  std::size_t size = 0;
  while (size < bytes->size()) {
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(
        std::min<std::size_t>(bytes->size() - size, 1u << 20));
    if (!ReadFile(file, bytes->data() + size, asked, &got, nullptr)) {
      *err = systemErrorText(GetLastError());
      CloseHandle(file);
      bytes->clear();
      return false;
    }
    if (got == 0) break;
    size += got;
  }
  CloseHandle(file);
  bytes->resize(size);
  return true;
}

}  // namespace voruvezirud
