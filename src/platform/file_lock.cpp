#include "platform/file_lock.h"

namespace voruvezirud {

LockTry retryLock(LockWait& wait, const std::function<LockTry()>& attempt,
                  EndRequestsHeld* held) {
  for (;;) {
    const LockTry tried = attempt();
    if (tried == LockTry::kTaken || tried == LockTry::kFailed) return tried;
    const bool goOn =
        tried == LockTry::kAgain ? !wait.expired() : wait.pause(held);
    if (!goOn) return LockTry::kBusy;
  }
}

bool isSameOpenFile(FileHandle a, FileHandle b) {
  FileIdentity first;
  FileIdentity second;
  return identityOf(a, first) && identityOf(b, second) && first == second;
}

std::string stayedLocked(const char* holder) {
  return std::string("the file stayed locked by ") + holder + " for " +
         std::to_string(kLockWaitLimit.count()) + " seconds";
}

}  // namespace voruvezirud
