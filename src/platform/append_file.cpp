#include "platform/append_file.h"

#include <utility>

#include "platform/append_file-platform.h"
#include "platform/file_lock.h"
#include "platform/lock_wait.h"
#include "platform/signals.h"
#include "platform/system_error.h"

namespace voruvezirud {
namespace {

SaveOutcome notSaved(std::string reason) {
  SaveOutcome outcome;
  outcome.reason = std::move(reason);
  return outcome;
}

// Opens the file and takes its exclusive lock, waiting as appendWhole says;
// false with the outcome when it cannot.
bool openLocked(const std::string& path, EndRequestsHeld& held,
                const std::function<void()>& onWait, bool& created,
                FileHandle& file, SaveOutcome& outcome) {
  LockWait wait(onWait);
  // A failed open that passes keeps its error for the message, should the
  // wait end on it.
  SystemErrorCode openError = 0;
  SystemErrorCode error = 0;
  const LockTry locked = retryLock(
      wait,
      [&] {
        if (!openForAppend(path, created, file, error)) {
          openError = error;
          return openFailurePasses(error) ? LockTry::kBusy : LockTry::kFailed;
        }
        openError = 0;
        const LockTry tried = tryLockWhole(file, LockKind::kExclusive, error);
        if (tried == LockTry::kTaken && nameLeadsTo(path, file)) return tried;
        unsigned long long size = 0;
        if (tried == LockTry::kBusy && fileSize(file, size)) wait.sawSize(size);
        closeFile(file);
        return tried == LockTry::kTaken ? LockTry::kAgain : tried;
      },
      &held);
  if (locked == LockTry::kTaken) return true;
  outcome = locked == LockTry::kBusy && openError == 0
                ? notSaved(stayedLocked("another save"))
                : notSaved(systemErrorText(error));
  return false;
}

}  // namespace

SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces,
                        const std::function<void()>& onWait) {
  EndRequestsHeld held;
  bool created = false;
  FileHandle file{};
  SaveOutcome outcome;
  if (!openLocked(path, held, onWait, created, file, outcome)) return outcome;
  return writeOrCutBack(path, file, created, pieces);
}

}  // namespace voruvezirud
