#include "platform/append_file.h"

#include <algorithm>
#include <utility>

#include "platform/file_lock.h"
#include "platform/lock_wait.h"
#include "platform/signals.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "platform/system_error.h"

namespace voruvezirud {

namespace {

SaveOutcome notSaved(std::string reason) {
  SaveOutcome outcome;
  outcome.reason = std::move(reason);
  return outcome;
}

std::string lockedTooLong() { return stayedLocked("another save"); }

}  // namespace

#ifdef _WIN32

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool writeAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done,
                   static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      return false;
    }
    // A write that takes nothing would otherwise be retried for ever.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

// Text mode would turn each line break into CR LF, but writing through the
// system call bypasses it, so the bytes carry CR LF themselves. They are
// converted a chunk at a time, so that a huge report is not copied whole.
bool writeText(HANDLE file, const std::vector<std::string_view>& pieces) {
  std::string chunk;
  chunk.reserve(2 * kChunk);
  for (std::string_view piece : pieces) {
    for (char c : piece) {
      if (c == '\n') chunk += '\r';
      chunk += c;
      if (chunk.size() >= kChunk) {
        if (!writeAll(file, chunk)) return false;
        chunk.clear();
      }
    }
  }
  return writeAll(file, chunk);
}

SaveOutcome failure(DWORD code) { return notSaved(describeSystemError(code)); }

// The system's own status for the last failed call. Looked up at start-up:
// looking it up later could change that status before it is read.
using LastStatus = LONG(WINAPI*)();
const LastStatus lastStatus = reinterpret_cast<LastStatus>(
    reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"),
                                                "RtlGetLastNtStatus")));

// Windows answers "access denied" both for a file that may not be written
// and for one whose removal waits for its last handle to close; only the
// system's status tells them apart.
bool removalPending() {
  constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);
  return lastStatus != nullptr && lastStatus() == kStatusDeletePending;
}

// Whether a failed open is a state that passes: another program holds the
// file without sharing it (a failed save removing the file it created, a
// virus scanner, an editor), or the file is being removed. The error code
// must be the call's own, taken before any other call.
bool passes(DWORD error) {
  return error == ERROR_SHARING_VIOLATION ||
         (error == ERROR_ACCESS_DENIED && removalPending());
}

// Opens the file for appending, creating it when missing; "created" tells
// whether this call made it. Removal is shared, so that a rotation may move
// the file while a save waits for it.
HANDLE openForAppend(const std::string& path, bool& created) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  created =
      file != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS;
  return file;
}

// Removes the file a failed save created, if it is still empty and no one
// else has it open. Opened without sharing, it cannot be opened by another
// run meanwhile (which then waits) nor be written: removing a file that
// others hold would fail their saves on Windows, and under Wine let their
// reports go with the file when the last of them closes it.
void removeIfUnused(const std::string& path, const FileIdentity& created) {
  HANDLE file = CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FileIdentity named;
  LARGE_INTEGER size{};
  if (identityOf(file, named) && named == created &&
      GetFileSizeEx(file, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO removal{};
    removal.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &removal,
                               sizeof removal);
  }
  CloseHandle(file);
}

// Opens the file and takes its exclusive lock, waiting as appendWhole says;
// INVALID_HANDLE_VALUE with the outcome when it cannot.
HANDLE openLocked(const std::string& path, EndRequestsHeld& held,
                  const std::function<void()>& onWait, bool& created,
                  SaveOutcome& outcome) {
  LockWait wait(onWait);
  HANDLE file = INVALID_HANDLE_VALUE;
  // A failed open that passes keeps its error for the message, should the
  // wait end on it.
  DWORD openError = ERROR_SUCCESS;
  DWORD error = ERROR_SUCCESS;
  const LockTry locked = retryLock(
      wait,
      [&] {
        file = openForAppend(path, created);
        if (file == INVALID_HANDLE_VALUE) {
          error = openError = GetLastError();
          return passes(error) ? LockTry::kBusy : LockTry::kFailed;
        }
        openError = ERROR_SUCCESS;
        const LockTry tried = tryLockWhole(file, LockKind::kExclusive, error);
        if (tried == LockTry::kTaken && nameLeadsTo(path, file)) return tried;
        unsigned long long size = 0;
        if (tried == LockTry::kBusy && fileSize(file, size)) wait.sawSize(size);
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        return tried == LockTry::kTaken ? LockTry::kAgain : tried;
      },
      &held);
  if (locked == LockTry::kTaken) return file;
  if (locked == LockTry::kBusy && openError == ERROR_SUCCESS) {
    outcome = notSaved(lockedTooLong());
  } else {
    outcome = failure(error);
  }
  return INVALID_HANDLE_VALUE;
}

// Appends the pieces to the locked file and flushes them, or cuts the file
// back to the length it had; then lets go of the lock and closes the file.
SaveOutcome writeOrCutBack(const std::string& path, HANDLE file, bool created,
                           const std::vector<std::string_view>& pieces) {
  SaveOutcome outcome;
  outcome.saved = true;
  DWORD error = ERROR_SUCCESS;
  bool removeAfter = false;
  FileIdentity createdId;
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(file, &size) != 0;
  if (!sized || !SetFilePointerEx(file, size, nullptr, FILE_BEGIN) ||
      !writeText(file, pieces) || !FlushFileBuffers(file)) {
    error = GetLastError();
    // Cut off whatever part of the text got in. Where none did, the file
    // is left alone: Wine fails to "cut" a file on a full disk to the
    // length it has.
    LARGE_INTEGER now{};
    const bool grown =
        sized && (!GetFileSizeEx(file, &now) || now.QuadPart != size.QuadPart);
    if (grown && (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) ||
                  !SetEndOfFile(file))) {
      outcome.partLeft = true;
      outcome.cutBackReason = describeSystemError(GetLastError());
    } else if (sized && created && size.QuadPart == 0) {
      removeAfter = identityOf(file, createdId);
    }
  }
  unlockWhole(file);
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (removeAfter) removeIfUnused(path, createdId);
  if (error != ERROR_SUCCESS) {
    outcome.saved = false;
    outcome.reason = describeSystemError(error);
  }
  return outcome;
}

}  // namespace

SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces,
                        const std::function<void()>& onWait) {
  EndRequestsHeld held;
  bool created = false;
  SaveOutcome outcome;
  HANDLE file = openLocked(path, held, onWait, created, outcome);
  if (file == INVALID_HANDLE_VALUE) return outcome;
  return writeOrCutBack(path, file, created, pieces);
}

#else

namespace {

SaveOutcome failure(int error) { return notSaved(std::strerror(error)); }

// Opens the file for appending, creating it when missing with room for its
// owner alone; "created" tells whether this call made it. The second round
// covers a file removed between the two opens; a name that is taken yet
// cannot be opened is a link to a missing file, which the last open follows.
// Not blocking: a pipe at the name with no reader would otherwise hold the
// run, with its end requests held, for ever.
int openForAppend(const std::string& path, bool& created) {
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
      (void)::fchmod(fd, 0600);
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
  return ::open(path.c_str(), kAppend | O_CREAT, 0600);
}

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

// Opens the file and takes its exclusive lock, waiting as appendWhole says;
// -1 with the outcome when it cannot.
int openLocked(const std::string& path, EndRequestsHeld& held,
               const std::function<void()>& onWait, bool& created,
               SaveOutcome& outcome) {
  LockWait wait(onWait);
  int fd = -1;
  int error = 0;
  const LockTry locked = retryLock(
      wait,
      [&] {
        fd = openForAppend(path, created);
        if (fd < 0) {
          error = errno;
          return LockTry::kFailed;
        }
        const LockTry tried = tryLockWhole(fd, LockKind::kExclusive, error);
        if (tried == LockTry::kTaken && nameLeadsTo(path, fd)) return tried;
        unsigned long long size = 0;
        if (tried == LockTry::kBusy && fileSize(fd, size)) wait.sawSize(size);
        // Closing lets go of the lock too.
        ::close(fd);
        fd = -1;
        return tried == LockTry::kTaken ? LockTry::kAgain : tried;
      },
      &held);
  if (locked == LockTry::kTaken) return fd;
  outcome = locked == LockTry::kBusy ? notSaved(lockedTooLong())
                                     : failure(error);
  return -1;
}

// Appends the pieces to the locked file and flushes them, or cuts the file
// back to the length it had; then lets go of the lock and closes the file.
SaveOutcome writeOrCutBack(const std::string& path, int fd, bool created,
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
      outcome.cutBackReason = std::strerror(errno);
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
    outcome.reason = std::strerror(error);
  }
  return outcome;
}

}  // namespace

SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces,
                        const std::function<void()>& onWait) {
  EndRequestsHeld held;
  bool created = false;
  SaveOutcome outcome;
  const int fd = openLocked(path, held, onWait, created, outcome);
  if (fd < 0) return outcome;
  return writeOrCutBack(path, fd, created, pieces);
}

#endif

}  // namespace voruvezirud
