#include "platform/input_file.h"

#include <algorithm>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "platform/file_lock.h"
#include "platform/lock_wait.h"
#include "platform/system_error.h"

namespace voruvezirud {

namespace {

std::string lockedTooLong() { return stayedLocked("a save"); }

// Tries for the lock until attempt takes it or fails, paced as a save paces
// its tries: each change of the file's size shows that the saves ahead are
// moving and starts the limit anew. kBusy when the time is up.
LockTry waitForLock(FileHandle file, const std::function<LockTry()>& attempt,
                    const std::function<void()>& onWait) {
  LockWait wait(onWait);
  return retryLock(wait, [&] {
    const LockTry tried = attempt();
    unsigned long long size = 0;
    if (tried == LockTry::kBusy && fileSize(file, size)) wait.sawSize(size);
    return tried;
  });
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
    reason = systemErrorText(GetLastError());
    return nullptr;
  }
  file->handle_ = handle;
  file->owned_ = true;
  if (GetFileType(handle) != FILE_TYPE_DISK) return file;
  SystemErrorCode error = ERROR_SUCCESS;
  const LockTry locked = waitForLock(
      handle, [&] { return tryLockWhole(handle, LockKind::kShared, error); },
      onWait);
  if (locked != LockTry::kTaken) {
    reason =
        locked == LockTry::kBusy ? lockedTooLong() : systemErrorText(error);
    return nullptr;
  }
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(handle, &size) != 0;
  if (!sized) error = GetLastError();
  unlockWhole(handle);
  if (!sized) {
    reason = systemErrorText(error);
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
      handle_,
      [&] {
        if (ReadFile(static_cast<HANDLE>(handle_), data, asked, &got,
                     nullptr)) {
          return LockTry::kTaken;
        }
        error = GetLastError();
        return error == ERROR_LOCK_VIOLATION ? LockTry::kBusy
                                             : LockTry::kFailed;
      },
      {});
  if (read == LockTry::kBusy) {
    error_ = lockedTooLong();
    return 0;
  }
  // A pipe whose writer has finished is the end of the input.
  if (read == LockTry::kFailed && error != ERROR_BROKEN_PIPE &&
      error != ERROR_HANDLE_EOF) {
    error_ = systemErrorText(error);
  }
  return read == LockTry::kTaken ? got : 0;
}

bool InputFile::isSameFile(const std::string& path) const {
  FileIdentity mine;
  FileIdentity named;
  return identityAt(path, named) && identityOf(handle_, mine) && mine == named;
}

bool InputFile::isStandardOutput() const {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE &&
         GetFileType(out) == FILE_TYPE_DISK && isSameOpenFile(handle_, out);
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
  SystemErrorCode error = 0;
  const LockTry locked = waitForLock(
      file->fd_,
      [&] { return tryLockWhole(file->fd_, LockKind::kShared, error); },
      onWait);
  if (locked != LockTry::kTaken) {
    reason = locked == LockTry::kBusy ? lockedTooLong() : std::strerror(error);
    return nullptr;
  }
  // Taken under the lock: no save is half way through its report now.
  const bool sized = ::fstat(file->fd_, &status) == 0;
  if (!sized) error = errno;
  unlockWhole(file->fd_);
  if (!sized) {
    reason = std::strerror(error);
    return nullptr;
  }
  file->length_ = static_cast<std::uint64_t>(status.st_size);
  return file;
}

// Only a regular file can be overwritten as the output.
bool InputFile::isSameFile(const std::string& path) const {
  struct stat mine {};
  FileIdentity named;
  FileIdentity open;
  return ::fstat(fd_, &mine) == 0 && S_ISREG(mine.st_mode) &&
         identityAt(path, named) && identityOf(fd_, open) && named == open;
}

bool InputFile::isStandardOutput() const {
  struct stat mine {};
  return ::fstat(fd_, &mine) == 0 && S_ISREG(mine.st_mode) &&
         isSameOpenFile(fd_, STDOUT_FILENO);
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
