#include "locked_file.h"

#ifdef _WIN32
#include <algorithm>

#include "windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "system_error.h"

namespace voruvezirud {

#ifdef _WIN32

namespace {}  // namespace

std::unique_ptr<InputFile> InputFile::open(const std::string& path,
                                           std::string& reason) {
  std::unique_ptr<InputFile> file(new InputFile);
  if (path == "-") {
    file->handle_ = GetStdHandle(STD_INPUT_HANDLE);
    return file;
  }
  // Writers may go on appending, renaming or removing it meanwhile.
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = describeSystemError(GetLastError());
    return nullptr;
  }
  file->handle_ = handle;
  file->owned_ = true;
  // The same whole-file range as the writers' exclusive lock.
  OVERLAPPED whole{};
  if (!LockFileEx(handle, 0, 0, MAXDWORD, MAXDWORD, &whole)) {
    reason = describeSystemError(GetLastError());
    return nullptr;
  }
  return file;
}

InputFile::~InputFile() {
  if (!owned_) return;
  OVERLAPPED whole{};
  UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &whole);
  CloseHandle(static_cast<HANDLE>(handle_));
}

std::size_t InputFile::read(char* data, std::size_t size) {
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (!ReadFile(static_cast<HANDLE>(handle_), data, asked, &got, nullptr)) {
    const DWORD error = GetLastError();
    // A pipe whose writer has finished is the end of the input.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
      error_ = describeSystemError(error);
    }
    return 0;
  }
  return got;
}

namespace {

bool sameFile(HANDLE mine, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return GetFileInformationByHandle(mine, &a) &&
         GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

bool InputFile::isSameFile(const std::string& path) const {
  HANDLE other = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(static_cast<HANDLE>(handle_), other);
  CloseHandle(other);
  return same;
}

bool InputFile::isStandardOutput() const {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE &&
         GetFileType(out) == FILE_TYPE_DISK &&
         sameFile(static_cast<HANDLE>(handle_), out);
}

#else

std::unique_ptr<InputFile> InputFile::open(const std::string& path,
                                           std::string& reason) {
  std::unique_ptr<InputFile> file(new InputFile);
  if (path == "-") {
    file->fd_ = STDIN_FILENO;
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) {
      reason = std::strerror(errno);
      return nullptr;
    }
    file->fd_ = fd;
    file->owned_ = true;
  }
  // Standard input is checked too, so that a closed one or a folder is
  // named before any output is written.
  struct stat status {};
  if (::fstat(file->fd_, &status) == -1) {
    reason = std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = std::strerror(EISDIR);
    return nullptr;
  }
  // A device such as /dev/zero may never end; standard input, though, reads
  // whatever it was given.
  if (file->owned_ && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
    reason = "is a device, not a report file";
    return nullptr;
  }
  // Pipes and devices take no record locks, and need none; nor does
  // standard input, which the exporter did not open.
  if (!S_ISREG(status.st_mode) || !file->owned_) return file;
  struct flock whole {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  while (::fcntl(file->fd_, F_SETLKW, &whole) == -1) {
    if (errno == EINTR) continue;
    reason = std::strerror(errno);
    return nullptr;
  }
  return file;
}

bool InputFile::isSameFile(const std::string& path) const {
  struct stat mine {};
  struct stat theirs {};
  return ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 &&
         S_ISREG(mine.st_mode) && mine.st_dev == theirs.st_dev &&
         mine.st_ino == theirs.st_ino;
}

bool InputFile::isStandardOutput() const {
  struct stat mine {};
  struct stat theirs {};
  return ::fstat(fd_, &mine) == 0 && ::fstat(STDOUT_FILENO, &theirs) == 0 &&
         S_ISREG(mine.st_mode) && mine.st_dev == theirs.st_dev &&
         mine.st_ino == theirs.st_ino;
}

// Closing the file releases its lock.
InputFile::~InputFile() {
  if (owned_) ::close(fd_);
}

std::size_t InputFile::read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    error_ = std::strerror(errno);
    return 0;
  }
}

#endif

}  // namespace voruvezirud
