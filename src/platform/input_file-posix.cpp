// The report file opened for reading on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_lock.h"
#include "platform/input_file.h"
#include "platform/system_error.h"

namespace voruvezirud {

namespace {

// What a named file that is no report file is, for the refusal.
const char* notReportFile(mode_t mode) {
  if (S_ISFIFO(mode)) return "is a FIFO, not a report file";
  if (S_ISSOCK(mode)) return "is a socket, not a report file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a report file";
  return nullptr;
}

// Whether the name is one of this run's own open files (/dev/stdin, or
// /dev/fd/N as a shell's <(command) gives it): a pipe there has its writer
// already, and reads as standard input does.
bool namesOpenFile(const std::string& path) {
  for (const char* own : {"/dev/stdin", "/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, std::char_traits<char>::length(own), own) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool InputFile::openHere(const std::string& path, bool& lockable,
                         std::string* err) {
  if (path == "-") {
    handle_ = STDIN_FILENO;
  } else {
    // Without waiting: a FIFO's open would block until a writer came, and
    // a terminal's would become the run's own.
    handle_ =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle_ == -1) {
      // A socket cannot be opened at all (ENXIO): say what it is.
      struct stat named {};
      const int error = errno;
      const char* kind = ::stat(path.c_str(), &named) == 0
                             ? notReportFile(named.st_mode)
                             : nullptr;
      *err = kind != nullptr ? kind : systemErrorText(error);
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
  // A device such as /dev/zero may never end, and a FIFO waits for a writer
  // that may never come; standard input, though, reads whatever it was
  // given, and so does a pipe that this run was handed open.
  const bool handedPipe = S_ISFIFO(status.st_mode) && namesOpenFile(path);
  if (owned_ && !handedPipe) {
    if (const char* kind = notReportFile(status.st_mode)) {
      *err = kind;
      return false;
    }
  }
  // Read as the file it is, waiting for a pipe's writer where it has one.
  if (owned_) {
    const int flags = ::fcntl(handle_, F_GETFL);
    if (flags == -1 || ::fcntl(handle_, F_SETFL, flags & ~O_NONBLOCK) == -1) {
      *err = systemErrorText(errno);
      return false;
    }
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
