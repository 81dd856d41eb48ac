// The platform's side of the output file (output_file-posix.cpp or
// output_file-win32.cpp) that output_file.cpp's shared steps call.
#ifndef VORUVEZIRUD_PLATFORM_OUTPUT_FILE_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_OUTPUT_FILE_PLATFORM_H_

#include <cstddef>
#include <string>

#include "platform/file_handle.h"

namespace voruvezirud {

// Big enough for few writes, small enough for any console to take at once.
inline constexpr std::size_t kOutputBufferSize = 64 * 1024;

// One write of at most size bytes; false with the system's reason. A write
// that takes nothing is a failure, as it would otherwise be retried for
// ever.
bool writeSome(FileHandle file, const char* data, std::size_t size,
               std::size_t* written, std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_OUTPUT_FILE_PLATFORM_H_
