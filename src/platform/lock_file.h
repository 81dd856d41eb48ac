// A file that stands for work that one run at a time may do (the sends of
// one --state file): the run holds the file's exclusive lock while it works,
// and the system lets go of it when the run ends, however it ends. The file
// is made, empty, where it is missing, and never removed: a run that removed
// it could leave the next one holding the lock of a file that has left its
// name. The platform's side is in lock_file-posix.cpp or lock_file-win32.cpp.
#ifndef VORUVEZIRUD_PLATFORM_LOCK_FILE_H_
#define VORUVEZIRUD_PLATFORM_LOCK_FILE_H_

#include <memory>
#include <string>

#include "platform/file_handle.h"
#include "platform/file_lock.h"
#include "platform/lock_wait.h"

namespace voruvezirud {

class LockFile {
 public:
  // Opens the file without waiting, made private to its owner when missing
  // (on Windows with its folder's permissions); nullptr with the reason,
  // the system's or what the name is when it is no regular file. On POSIX
  // a new lock file takes the owner and group of the file `like` stands for
  // where there is one (as far as the user may set them), so that a run of
  // root's beside the nightly account's leaves a lock file that the account
  // can still open.
  static std::unique_ptr<LockFile> open(const std::string& path,
                                        const std::string& like,
                                        std::string* err);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Takes the exclusive lock, trying again as `wait` paces it while another
  // run holds it: kTaken, kBusy once the wait is up, or kFailed with the
  // system's reason.
  LockTry take(LockWait& wait, std::string* err);

 private:
  explicit LockFile(FileHandle handle) : handle_(handle) {}
  FileHandle handle_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_LOCK_FILE_H_
