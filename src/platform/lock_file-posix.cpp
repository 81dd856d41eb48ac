// The lock file on POSIX: opened for writing, as fcntl's exclusive lock
// needs, without following into a FIFO's wait.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock_file.h"
#include "platform/system_error.h"

namespace voruvezirud {

std::unique_ptr<LockFile> LockFile::open(const std::string& path,
                                         std::string* err) {
  const int fd = ::open(
      path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    *err = systemErrorText(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *err = info.st_mode != 0 ? "is not a regular file" : systemErrorText(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<LockFile>(new LockFile(fd));
}

LockFile::~LockFile() { ::close(handle_); }

}  // namespace voruvezirud
