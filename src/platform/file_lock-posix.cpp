// The file lock on POSIX: fcntl's record locks, which the system lets go of
// when the file is closed.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_lock.h"

namespace voruvezirud {

namespace {

bool setLock(int fd, short type, SystemErrorCode& error) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = static_cast<off_t>(kWholeFile.start);
  whole.l_len = static_cast<off_t>(kWholeFile.length);
  while (::fcntl(fd, F_SETLK, &whole) == -1) {
    error = errno;
    if (error != EINTR) return false;
  }
  return true;
}

bool identityOf(const struct stat& status, FileIdentity& identity) {
  identity = {static_cast<unsigned long long>(status.st_dev),
              static_cast<unsigned long long>(status.st_ino)};
  return true;
}

}  // namespace

LockTry tryLockWhole(FileHandle file, LockKind kind, SystemErrorCode& error) {
  if (setLock(file, kind == LockKind::kShared ? F_RDLCK : F_WRLCK, error)) {
    return LockTry::kTaken;
  }
  return error == EACCES || error == EAGAIN ? LockTry::kBusy : LockTry::kFailed;
}

void unlockWhole(FileHandle file) {
  SystemErrorCode ignored = 0;
  (void)setLock(file, F_UNLCK, ignored);
}

bool fileSize(FileHandle file, unsigned long long& size) {
  struct stat now {};
  if (::fstat(file, &now) != 0) return false;
  size = static_cast<unsigned long long>(now.st_size);
  return true;
}

bool identityOf(FileHandle file, FileIdentity& identity) {
  struct stat status {};
  return ::fstat(file, &status) == 0 && identityOf(status, identity);
}

bool identityAt(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && identityOf(status, identity);
}

bool nameLeadsTo(const std::string& path, FileHandle file) {
  FileIdentity named;
  FileIdentity open;
  return identityAt(path, named) && identityOf(file, open) && named == open;
}

}  // namespace voruvezirud
