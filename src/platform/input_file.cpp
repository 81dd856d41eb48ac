#include "platform/input_file.h"

#include <algorithm>

#include "platform/file_lock.h"
#include "platform/lock_wait.h"
#include "platform/system_error.h"

namespace voruvezirud {

std::string InputFile::lockedTooLong() { return stayedLocked("a save"); }

// Tries for the lock until attempt takes it or fails, paced as a save paces
// its tries: each change of the file's size shows that the saves ahead are
// moving and starts the limit anew. kBusy when the time is up.
LockTry InputFile::waitForLock(FileHandle file,
                               const std::function<LockTry()>& attempt,
                               const std::function<void()>& onWait) {
  LockWait wait(onWait);
  return retryLock(wait, [&] {
    const LockTry tried = attempt();
    unsigned long long size = 0;
    if (tried == LockTry::kBusy && fileSize(file, size)) wait.sawSize(size);
    return tried;
  });
}

std::unique_ptr<InputFile> InputFile::open(
    const std::string& path, std::string* err,
    const std::function<void()>& onWait) {
  std::unique_ptr<InputFile> file(new InputFile);
  bool lockable = false;
  if (!file->openHere(path, lockable, err)) return nullptr;
  if (!lockable) return file;
  SystemErrorCode error = 0;
  const FileHandle handle = file->handle_;
  const LockTry locked = waitForLock(
      handle, [&] { return tryLockWhole(handle, LockKind::kShared, error); },
      onWait);
  if (locked != LockTry::kTaken) {
    *err = locked == LockTry::kBusy ? lockedTooLong() : systemErrorText(error);
    return nullptr;
  }
  // Taken under the lock: no save is half way through its report now.
  unsigned long long size = 0;
  const bool sized = fileSize(handle, size);
  if (!sized) error = lastSystemError();
  unlockWhole(handle);
  if (!sized) {
    *err = systemErrorText(error);
    return nullptr;
  }
  file->length_ = size;
  return file;
}

std::size_t InputFile::read(char* data, std::size_t size) {
  if (done_ >= length_) return 0;
  const std::size_t asked =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - done_));
  const std::size_t got = readSome(data, asked);
  done_ += got;
  if (got == 0 && error_.empty() && length_ != UINT64_MAX) shrunk_ = true;
  return got;
}

bool InputFile::rewind(std::string* err) {
  if (!seekToStart(err)) return false;
  done_ = 0;
  shrunk_ = false;
  return true;
}

}  // namespace voruvezirud
