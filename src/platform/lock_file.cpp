#include "platform/lock_file.h"

#include "platform/system_error.h"

namespace voruvezirud {

LockTry LockFile::take(LockWait& wait, std::string* err) {
  SystemErrorCode error = 0;
  const LockTry taken = retryLock(
      wait, [&] { return tryLockWhole(handle_, LockKind::kExclusive, error); });
  if (taken == LockTry::kFailed) *err = systemErrorText(error);
  return taken;
}

}  // namespace voruvezirud
