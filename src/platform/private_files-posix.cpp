// Private files on POSIX: their modes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool nothingAt(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) != 0 &&
         (errno == ENOENT || errno == ENOTDIR);
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool findInFolder(const std::string& folder,
                  bool (*wanted)(const std::string& name), std::string* found,
                  std::string* err) {
  found->clear();
  errno = 0;
  DIR* const names = ::opendir(folder.c_str());
  if (names == nullptr) {
    *err = errnoText(errno != 0 ? errno : EIO);
    return false;
  }
  int error = 0;
  for (;;) {
    // readdir tells its end and its failure apart by errno alone.
    errno = 0;
    const dirent* entry = ::readdir(names);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (wanted(entry->d_name)) {
      *found = entry->d_name;
      break;
    }
  }
  ::closedir(names);
  if (error == 0) return true;
  *err = errnoText(error);
  return false;
}

bool othersMayRead(const std::string& path, unsigned* mode) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  *mode = static_cast<unsigned>(info.st_mode & 07777);
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

namespace {

// What a file that is not a regular one is, for the refusal.
const char* notRegular(mode_t mode) {
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

}  // namespace

const char* specialFileKind(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return nullptr;
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return nullptr;
  return notRegular(info.st_mode);
}

bool readRegularFile(const std::string& path, std::size_t maxBytes,
                     std::string* bytes, std::string* err) {
  errno = 0;
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *err = errnoText(errno != 0 ? errno : EIO);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    *err = S_ISDIR(info.st_mode) ? errnoText(EISDIR)
           : info.st_mode != 0   ? notRegular(info.st_mode)
                                 : errnoText(error != 0 ? error : EIO);
    ::close(fd);
    return false;
  }
  bytes->assign(maxBytes + 1, '\0');
  std::size_t size = 0;
  while (size < bytes->size()) {
    const ssize_t got = ::read(fd, bytes->data() + size, bytes->size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *err = errnoText(errno);
      ::close(fd);
      bytes->clear();
      return false;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes->resize(size);
  return true;
}

}  // namespace voruvezirud
