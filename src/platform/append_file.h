// Appends a whole text to a file that other runs may be appending to at the
// same moment, so that the text lands whole or not at all.
#ifndef VORUVEZIRUD_PLATFORM_APPEND_FILE_H_
#define VORUVEZIRUD_PLATFORM_APPEND_FILE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lock_wait.h"
#include "platform/save_outcome.h"

namespace voruvezirud {

// Creates the file when missing (readable and writable by its owner alone
// on POSIX, and by its folder's group in a setgid folder), takes an
// exclusive lock on it, appends the pieces one after another after whatever
// is there, and flushes them to the disk. Every "\n"
// in them becomes the platform's text-file line end. When the lock is not
// free at once (on Windows also while another program holds the file
// without sharing it, or while it is being removed), onWait is called once
// and the save waits, giving up once the lock has stayed taken and the file
// unchanged for kLockWaitLimit. A file moved or removed
// meanwhile is left alone: the save goes to what stands at the name once
// the lock is taken. When any step fails the file is cut back to the length
// it had, and a file this save created is removed again (on Windows only
// when no one else has it open). The end requests of signals.h wait while
// the text is being written.
SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces,
                        const std::function<void()>& onWait = {});

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_APPEND_FILE_H_
