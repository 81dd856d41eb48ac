// The platform's side of the locked append (append_file-posix.cpp or
// append_file-win32.cpp): the steps that differ, under the one protocol that
// append_file.cpp follows.
#ifndef VORUVEZIRUD_PLATFORM_APPEND_FILE_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_APPEND_FILE_PLATFORM_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/save_outcome.h"
#include "platform/system_error.h"

namespace voruvezirud {

// Opens the file for appending, creating it when missing (on POSIX with room
// for its owner alone, or for its setgid folder's group too); "created" tells
// whether this call made it. False with the system's error when it cannot.
bool openForAppend(const std::string& path, bool& created, FileHandle& file,
                   SystemErrorCode& error);

// Whether a failed open is a state that passes, to be waited out like a
// busy lock (on Windows: another program holds the file without sharing it,
// or its removal is pending). The error must be the open's own.
bool openFailurePasses(SystemErrorCode error);

// Closes a file that openForAppend opened, letting go of its lock.
void closeFile(FileHandle file);

// Appends the pieces to the locked file and flushes them, or cuts the file
// back to the length it had (removing a file this save created, if no one
// else has it); then lets go of the lock and closes the file.
SaveOutcome writeOrCutBack(const std::string& path, FileHandle file,
                           bool created,
                           const std::vector<std::string_view>& pieces);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_APPEND_FILE_PLATFORM_H_
