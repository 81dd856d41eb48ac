// The locked append's POSIX side: open, writev of the pieces where they lie,
// fsync, and a failed save's cutting back.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/append_file-platform.h"
#include "platform/file_lock.h"
#include "platform/system_error.h"

namespace voruvezirud {
namespace {

// The folder that holds the file at path: what comes before its last slash.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file is its owner's alone, unless its folder is shared: a folder
// with the setgid bit gives its group to every file made in it, so a file
// that took that group is made readable and writable by the group too,
// and the interviewers who share the folder can all save to it.
mode_t newFileMode(const std::string& path, int fd) {
  struct stat folder {};
  struct stat file {};
  if (::stat(folderOf(path).c_str(), &folder) != 0 || ::fstat(fd, &file) != 0) {
    return 0600;
  }
  const bool shared = S_ISDIR(folder.st_mode) &&
                      (folder.st_mode & S_ISGID) != 0 &&
                      file.st_gid == folder.st_gid;
  return shared ? 0660 : 0600;
}

// Opens the file for appending, creating it when missing with room for its
// owner alone (and its shared folder's group); "created" tells whether this
// call made it. The second round
// covers a file removed between the two opens; a name that is taken yet
// cannot be opened is a link to a missing file, which the last open follows.
// Not blocking: a pipe at the name with no reader would otherwise hold the
// run, with its end requests held, for ever.
int openNonBlocking(const std::string& path, bool& created) {
  created = false;
  constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  for (int round = 0; round < 2; ++round) {
    int fd = ::open(path.c_str(), kAppend);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      created = true;
      // The umask may have taken the owner's write permission from the
      // mode, and the next run could not append.
      (void)::fchmod(fd, newFileMode(path, fd));
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return ::open(path.c_str(), kAppend | O_CREAT, 0600);
}

}  // namespace

bool openForAppend(const std::string& path, bool& created, FileHandle& file,
                   SystemErrorCode& error) {
  file = openNonBlocking(path, created);
  error = file < 0 ? errno : 0;
  return file >= 0;
}

// Only a lock is waited for on POSIX: a failed open is a real failure.
bool openFailurePasses(SystemErrorCode /*error*/) { return false; }

// Closing lets go of the lock too.
void closeFile(FileHandle file) { ::close(file); }

namespace {

// Writes the pieces where they lie, without joining them first: a report
// with huge words then costs no second copy of them.
bool writeAll(int fd, const std::vector<std::string_view>& pieces) {
  std::vector<iovec> pending;
  pending.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (!piece.empty()) {
      pending.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
  }
  std::size_t first = 0;
  // A write may be cut short by a full disk or a size limit; the next one
  // then reports why.
  while (first < pending.size()) {
    const std::size_t batch =
        std::min<std::size_t>(pending.size() - first, IOV_MAX);
    const ssize_t written =
        ::writev(fd, &pending[first], static_cast<int>(batch));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would otherwise be retried for ever.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    // Skips what went out, resuming inside a piece that went out in part.
    auto left = static_cast<std::size_t>(written);
    while (left > 0 && left >= pending[first].iov_len) {
      left -= pending[first].iov_len;
      ++first;
    }
    if (left > 0) {
      pending[first].iov_base =
          static_cast<char*>(pending[first].iov_base) + left;
      pending[first].iov_len -= left;
    }
  }
  return true;
}

// Devices and pipes cannot be synchronised; for them a completed write is
// all there is.
bool flushToDisk(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace

// Appends the pieces to the locked file and flushes them, or cuts the file
// back to the length it had; then lets go of the lock and closes the file.
SaveOutcome writeOrCutBack(const std::string& path, FileHandle fd, bool created,
                           const std::vector<std::string_view>& pieces) {
  SaveOutcome outcome;
  outcome.saved = true;
  int error = 0;
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    error = errno;
  } else if (!writeAll(fd, pieces) || !flushToDisk(fd)) {
    error = errno;
    // Cut off whatever part of the text got in; a device keeps nothing,
    // and an append-only file that got nothing must not be "cut".
    const bool regular = S_ISREG(before.st_mode);
    struct stat now {};
    const bool grown =
        regular && (::fstat(fd, &now) != 0 || now.st_size != before.st_size);
    if (grown && ::ftruncate(fd, before.st_size) != 0) {
      outcome.partLeft = true;
      outcome.cutBackReason = systemErrorText(errno);
    } else if (regular && created && before.st_size == 0 &&
               nameLeadsTo(path, fd)) {
      // Still held, so a save that waits for it will find the name free.
      (void)::unlink(path.c_str());
    }
  }
  unlockWhole(fd);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    outcome.saved = false;
    outcome.reason = systemErrorText(error);
  }
  return outcome;
}

}  // namespace voruvezirud
