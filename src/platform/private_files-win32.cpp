// Private files on Windows, where a new file or folder takes its parent
// folder's permissions.
#include <algorithm>
#include <cerrno>

#include "platform/private_files.h"
#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {
namespace {

// A failed file call in the C library's words where it has them, as the
// programs' other file messages on both systems.
std::string fileErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return errnoText(ENOENT);
    case ERROR_ACCESS_DENIED:
      return errnoText(EACCES);
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return errnoText(EEXIST);
    default:
      return systemErrorText(error);
  }
}

}  // namespace

bool makePrivateFolder(const std::string& path, std::string* err) {
  if (CreateDirectoryW(widePath(path).c_str(), nullptr)) return true;
  *err = fileErrorText(GetLastError());
  return false;
}

bool nothingAt(const std::string& path) {
  if (GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool findInFolder(const std::string& folder,
                  bool (*wanted)(const std::string& name), std::string* found,
                  std::string* err) {
  found->clear();
  const char last = folder.empty() ? '\\' : folder.back();
  const std::string pattern =
      folder + (last == '/' || last == '\\' || last == ':' ? "*" : "\\*");
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(widePath(pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder with no names at all (a drive's root) finds none.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *err = fileErrorText(GetLastError());
    return false;
  }
  bool read = true;
  do {
    const std::string name = utf8FromWide(entry.cFileName);
    if (wanted(name)) {
      *found = name;
      break;
    }
    if (!FindNextFileW(search, &entry)) {
      read = GetLastError() == ERROR_NO_MORE_FILES;
      if (!read) *err = fileErrorText(GetLastError());
      break;
    }
  } while (true);
  FindClose(search);
  return read;
}

bool othersMayRead(const std::string& /*path*/, unsigned* /*mode*/) {
  return false;
}

// Windows names no FIFO or device in a folder; a pipe's or device's own name
// is refused when it is read.
const char* specialFileKind(const std::string& /*path*/) { return nullptr; }

bool readRegularFile(const std::string& path, std::size_t maxBytes,
                     std::string* bytes, std::string* err) {
  const std::wstring name = widePath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *err = errnoText(EISDIR);
    return false;
  }
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *err = fileErrorText(GetLastError());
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
