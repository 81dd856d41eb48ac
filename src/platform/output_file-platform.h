// The platform's side of the output file (output_file-posix.cpp or
// output_file-win32.cpp) that output_file.cpp's shared steps call.
#ifndef VORUVEZIRUD_PLATFORM_OUTPUT_FILE_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_OUTPUT_FILE_PLATFORM_H_

#include <cstddef>
#include <string>

#include "platform/file_handle.h"

namespace voruvezirud {

// Big enough for few writes, small enough for any console to take at once.
inline constexpr std::size_t kOutputBufferSize = std::size_t{64} * 1024;

// One write of at most size bytes; false with the system's reason. A write
// that takes nothing is a failure, as it would otherwise be retried for
// ever.
bool writeSome(FileHandle file, const char* data, std::size_t size,
               std::size_t* written, std::string* err);

// The batch's steps: one flush of every file written into the folder, a
// rename over a name with no sync of its own, a removal, and the one sync of
// the folder's entries after the renames.
bool flushFolderFiles(const std::string& folder, std::string* err);
bool renameOver(const std::string& from, const std::string& to,
                std::string* err);
void removeFile(const std::string& path);
void syncFolder(const std::string& folder);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_OUTPUT_FILE_PLATFORM_H_
