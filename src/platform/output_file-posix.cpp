// The output file on POSIX: mkostemp beside the name, fsync, and rename over
// the name with the folder synced; a batch's files flushed with one syncfs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/output_file-platform.h"
#include "platform/output_file.h"
#include "platform/system_error.h"

namespace voruvezirud {
namespace {

// The folder that holds the file, for syncing the rename to the disk.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file at the name keeps its permissions, owner and group in the file that
// replaces it, as far as the user may set them: only root may give a file to
// another owner, anyone a group of their own. A new name keeps the 0600 that
// the new file was made with.
void takeOverPermissions(int fd, const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) {
    return;
  }
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    (void)!::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  (void)::fchmod(fd, existing.st_mode & 07777);
}

}  // namespace

// The rename reaches the disk with the folder's entries.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// syncfs() writes out every file of the folder's file system in one pass,
// which the disk takes far faster than an fsync per file; it also tells of
// a write that failed since the files were written.
bool flushFolderFiles(const std::string& folder, std::string* err) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *err = systemErrorText(errno);
    return false;
  }
  const bool flushed = ::syncfs(fd) == 0;
  if (!flushed) *err = systemErrorText(errno);
  ::close(fd);
  return flushed;
}

bool renameOver(const std::string& from, const std::string& to,
                std::string* err) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  *err = systemErrorText(errno);
  return false;
}

void removeFile(const std::string& path) { (void)::unlink(path.c_str()); }

bool writeSome(FileHandle file, const char* data, std::size_t size,
               std::size_t* written, std::string* err) {
  for (;;) {
    const ssize_t wrote = ::write(file, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) {
      *err = systemErrorText(errno);
      return false;
    }
    if (wrote == 0) {
      *err = systemErrorText(EIO);
      return false;
    }
    *written = static_cast<std::size_t>(wrote);
    return true;
  }
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::string& notice,
                                               std::string* err) {
  std::string target = path;
  struct stat named {};
  if (::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    // A link that leads nowhere is refused, not replaced by a file.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      *err = systemErrorText(errno);
      return nullptr;
    }
    target = resolved;
    std::free(resolved);
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      *err = systemErrorText(EISDIR);
      return nullptr;
    }
    // A device or a pipe is written in place.
    if (!S_ISREG(existing.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) {
        *err = systemErrorText(errno);
        return nullptr;
      }
      return std::unique_ptr<OutputFile>(new OutputFile(target, "", fd));
    }
  }
  EndRequestsHeld held;
  std::string newPath = target + ".XXXXXX";
  const int fd = ::mkostemp(&newPath[0], O_CLOEXEC);
  if (fd < 0) {
    *err = systemErrorText(errno);
    return nullptr;
  }
  // Made 0600, less whatever the umask takes; the owner keeps both.
  (void)::fchmod(fd, 0600);
  std::unique_ptr<OutputFile> output(new OutputFile(target, newPath, fd));
  output->removal_ = std::make_unique<RemovedOnEnd>(newPath, notice);
  return output;
}

void OutputFile::close(std::string* err) {
  if (!open_) return;
  open_ = false;
  // A file on a network share may tell of a failed write only here.
  if (::close(handle_) != 0 && err->empty()) *err = systemErrorText(errno);
}

// Devices and pipes cannot be synchronised; for them a completed write is
// all there is.
void OutputFile::flushToDisk(std::string* err) {
  if (!newPath_.empty()) takeOverPermissions(handle_, path_);
  if (::fsync(handle_) != 0 &&
      (!newPath_.empty() || (errno != EINVAL && errno != EROFS))) {
    *err = systemErrorText(errno);
  }
}

// The batch's one flush comes later, for all its files at once.
void OutputFile::readyForBatch(std::string*) {
  takeOverPermissions(handle_, path_);
}

void OutputFile::replaceName(std::string* err) {
  if (renameOver(newPath_, path_, err)) syncFolder(folderOf(path_));
}

void OutputFile::removeNewFile() { removeFile(newPath_); }

}  // namespace voruvezirud
