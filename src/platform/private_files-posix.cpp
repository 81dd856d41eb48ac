// Private files on POSIX: their modes.
#include <sys/stat.h>

#include <cerrno>

#include "platform/private_files.h"
#include "platform/system_error.h"

namespace voruvezirud {

bool makePrivateFolder(const std::string& path, std::string* err) {
  errno = 0;
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  *err = errnoText(errno != 0 ? errno : EIO);
  return false;
}

bool othersMayRead(const std::string& path, unsigned* mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  *mode = static_cast<unsigned>(info.st_mode & 07777);
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace voruvezirud
