#include "export/bundle_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include "windows_api.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace voruvezirud {
namespace {

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

#ifdef _WIN32

int openTemporary(std::string& path) {
  for (unsigned k = 0; k < 100; ++k) {
    const std::string name = path + ".tmp" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(k);
    const int fd =
        ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                _S_IREAD | _S_IWRITE);
    if (fd >= 0 || errno != EEXIST) {
      path = name;
      return fd;
    }
  }
  return -1;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int n = ::_write(fd, bytes.data() + at,
                           static_cast<unsigned>(std::min<std::size_t>(
                               bytes.size() - at, 1 << 20)));
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return ::_commit(fd) == 0;
}

bool closeFile(int fd) { return ::_close(fd) == 0; }

bool replace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = EACCES;
  return false;
}

int makeFolder(const std::string& path) { return ::_mkdir(path.c_str()); }

#else

int openTemporary(std::string& path) {
  std::string name = path + ".tmp-XXXXXX";
  // mkstemp makes the file with O_EXCL and mode 0600.
  const int fd = ::mkstemp(name.data());
  path = name;
  return fd;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0;
}

bool closeFile(int fd) { return ::close(fd) == 0; }

bool replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

int makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700); }

#endif

}  // namespace

std::string bundleFileName(std::uint64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "bundle-%06llu.json",
                static_cast<unsigned long long>(n));
  return name;
}

bool writeWholeFile(const std::string& path, const std::string& bytes,
                    std::string& reason) {
  std::string temporary = path;
  errno = 0;
  const int fd = openTemporary(temporary);
  if (fd < 0) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  errno = 0;
  bool ok = writeAll(fd, bytes);
  ok = closeFile(fd) && ok;
  ok = ok && replace(temporary, path);
  if (!ok) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    std::remove(temporary.c_str());
  }
  return ok;
}

bool BundleFiles::prepare(std::string& reason) {
  errno = 0;
  if (!exists(folder_) && makeFolder(folder_) != 0) {
    reason = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  if (exists(joined(folder_, bundleFileName(1)))) {
    reason = "already holds the Bundles of an earlier export (" +
             bundleFileName(1) + " ...): remove them, or name another folder";
    return false;
  }
  return true;
}

bool BundleFiles::take(const Bundle& bundle) {
  const std::string path = joined(folder_, bundleFileName(bundle.number));
  if (writeWholeFile(path, bundle.text, reason_)) return true;
  failedPath_ = path;
  return false;
}

}  // namespace voruvezirud
