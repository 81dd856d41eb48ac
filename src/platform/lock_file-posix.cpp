// The lock file on POSIX: opened for writing, as fcntl's exclusive lock
// needs, without following into a FIFO's wait.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/lock_file.h"
#include "platform/system_error.h"

namespace voruvezirud {

namespace {

// A new lock file as the file it stands for is owned, where it is there.
void ownLike(int fd, const std::string& like) {
  struct stat owner {};
  if (::stat(like.c_str(), &owner) != 0 || !S_ISREG(owner.st_mode)) return;
  if (::fchown(fd, owner.st_uid, owner.st_gid) != 0) {
    (void)!::fchown(fd, static_cast<uid_t>(-1), owner.st_gid);
  }
}

}  // namespace

std::unique_ptr<LockFile> LockFile::open(const std::string& path,
                                         const std::string& like,
                                         std::string* err) {
  constexpr int kFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    ownLike(fd, like);
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), kFlags);
  }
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
