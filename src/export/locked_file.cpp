#include "locked_file.h"

#include <algorithm>

#ifdef _WIN32
#include "windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "lock_wait.h"
#include "system_error.h"

namespace voruvezirud {

namespace {

enum class LockTry { kTaken, kBusy, kFailed };

// Tries for the lock until it is taken, a try fails, or the questionnaire's
// own limit is up, paced as a save paces its tries: each change of the
// file's size (sizeNow, false when it cannot tell) shows that the saves
// ahead are moving and starts the limit anew. kBusy when the time is up.
LockTry waitForLock(const std::function<LockTry()>& attempt,
                    const std::function<bool(unsigned long long&)>& sizeNow,
                    const std::function<void()>& onWait) {
  LockWait wait(onWait);
  for (;;) {
    const LockTry tried = attempt();
    if (tried != LockTry::kBusy) return tried;
    unsigned long long size = 0;
    if (sizeNow(size)) wait.sawSize(size);
    if (!wait.pause()) return LockTry::kBusy;
  }
}

std::string lockedTooLong() {
  return "the file stayed locked by a save for " +
         std::to_string(kLockWaitLimit.count()) + " seconds";
}

}  // namespace

std::size_t InputFile::read(char* data, std::size_t size) {
  if (done_ >= length_) return 0;
  const std::size_t asked =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - done_));
  const std::size_t got = readSome(data, asked);
  done_ += got;
  if (got == 0 && error_.empty() && length_ != UINT64_MAX) shrunk_ = true;
  return got;
}

#ifdef _WIN32

namespace {

bool sizeOf(HANDLE handle, unsigned long long& size) {
  LARGE_INTEGER now{};
  if (!GetFileSizeEx(handle, &now)) return false;
  size = static_cast<unsigned long long>(now.QuadPart);
  return true;
}

}  // namespace

std::unique_ptr<InputFile> InputFile::open(
    const std::string& path, std::string& reason,
    const std::function<void()>& onWait) {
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
  if (GetFileType(handle) != FILE_TYPE_DISK) return file;
  // The same whole-file range as the writers' exclusive lock.
  DWORD error = ERROR_SUCCESS;
  const LockTry locked = waitForLock(
      [&] {
        OVERLAPPED whole{};
        if (LockFileEx(handle, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                       &whole)) {
          return LockTry::kTaken;
        }
        error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? LockTry::kBusy
                                             : LockTry::kFailed;
      },
      [&](unsigned long long& size) { return sizeOf(handle, size); }, onWait);
  if (locked != LockTry::kTaken) {
    reason =
        locked == LockTry::kBusy ? lockedTooLong() : describeSystemError(error);
    return nullptr;
  }
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(handle, &size) != 0;
  if (!sized) error = GetLastError();
  OVERLAPPED whole{};
  UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &whole);
  if (!sized) {
    reason = describeSystemError(error);
    return nullptr;
  }
  file->length_ = static_cast<std::uint64_t>(size.QuadPart);
  return file;
}

InputFile::~InputFile() {
  if (owned_) CloseHandle(static_cast<HANDLE>(handle_));
}

std::size_t InputFile::readSome(char* data, std::size_t size) {
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD error = ERROR_SUCCESS;
  // Windows' locks bar reading too: while a save holds its exclusive lock,
  // even the bytes before its report cannot be read, so the read waits for
  // the save to end, as the open does.
  const LockTry read = waitForLock(
      [&] {
        if (ReadFile(static_cast<HANDLE>(handle_), data, asked, &got,
                     nullptr)) {
          return LockTry::kTaken;
        }
        error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? LockTry::kBusy
                                             : LockTry::kFailed;
      },
      [&](unsigned long long& now) {
        return sizeOf(static_cast<HANDLE>(handle_), now);
      },
      {});
  if (read == LockTry::kBusy) {
    error_ = lockedTooLong();
    return 0;
  }
  // A pipe whose writer has finished is the end of the input.
  if (read == LockTry::kFailed && error != ERROR_BROKEN_PIPE &&
      error != ERROR_HANDLE_EOF) {
    error_ = describeSystemError(error);
  }
  return read == LockTry::kTaken ? got : 0;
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

std::unique_ptr<InputFile> InputFile::open(
    const std::string& path, std::string& reason,
    const std::function<void()>& onWait) {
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
  int error = 0;
  const LockTry locked = waitForLock(
      [&] {
        struct flock whole {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        while (::fcntl(file->fd_, F_SETLK, &whole) == -1) {
          error = errno;
          if (error == EINTR) continue;
          return error == EACCES || error == EAGAIN ? LockTry::kBusy
                                                    : LockTry::kFailed;
        }
        return LockTry::kTaken;
      },
      [&](unsigned long long& size) {
        struct stat now {};
        if (::fstat(file->fd_, &now) == -1) return false;
        size = static_cast<unsigned long long>(now.st_size);
        return true;
      },
      onWait);
  if (locked != LockTry::kTaken) {
    reason = locked == LockTry::kBusy ? lockedTooLong() : std::strerror(error);
    return nullptr;
  }
  // Taken under the lock: no save is half way through its report now.
  const bool sized = ::fstat(file->fd_, &status) == 0;
  if (!sized) error = errno;
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  (void)::fcntl(file->fd_, F_SETLK, &whole);
  if (!sized) {
    reason = std::strerror(error);
    return nullptr;
  }
  file->length_ = static_cast<std::uint64_t>(status.st_size);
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

InputFile::~InputFile() {
  if (owned_) ::close(fd_);
}

std::size_t InputFile::readSome(char* data, std::size_t size) {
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
