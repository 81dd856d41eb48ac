// The report file opened for reading on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/input_file.h"
#include "platform/system_error.h"

namespace voruvezirud {

bool InputFile::openHere(const std::string& path, bool& lockable,
                         std::string* err) {
  if (path == "-") {
    handle_ = STDIN_FILENO;
  } else {
    handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_ == -1) {
      *err = systemErrorText(errno);
      return false;
    }
    owned_ = true;
  }
  // Standard input is checked too, so that a closed one or a folder is
  // named before any output is written.
  struct stat status {};
  if (::fstat(handle_, &status) == -1) {
    *err = systemErrorText(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    *err = systemErrorText(EISDIR);
    return false;
  }
  // A device such as /dev/zero may never end; standard input, though, reads
  // whatever it was given.
  if (owned_ && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))) {
    *err = "is a device, not a report file";
    return false;
  }
  // Pipes and devices take no record locks, and need none; nor does
  // standard input, which the exporter did not open.
  lockable = S_ISREG(status.st_mode) && owned_;
  return true;
}

// Only a regular file can be overwritten as the output.
bool InputFile::isSameFile(const std::string& path) const {
  struct stat mine {};
  FileIdentity named;
  FileIdentity open;
  return ::fstat(handle_, &mine) == 0 && S_ISREG(mine.st_mode) &&
         identityAt(path, named) && identityOf(handle_, open) && named == open;
}

bool InputFile::isStandardOutput() const {
  struct stat mine {};
  return ::fstat(handle_, &mine) == 0 && S_ISREG(mine.st_mode) &&
         isSameOpenFile(handle_, STDOUT_FILENO);
}

InputFile::~InputFile() {
  if (owned_) ::close(handle_);
}

std::size_t InputFile::readSome(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(handle_, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    error_ = systemErrorText(errno);
    return 0;
  }
}

bool InputFile::seekToStart(std::string* err) {
  if (::lseek(handle_, 0, SEEK_SET) == 0) return true;
  *err = systemErrorText(errno);
  return false;
}

}  // namespace voruvezirud
