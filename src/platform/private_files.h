// Files kept to their owner: a folder made for the owner alone, and whether
// others may read a file that should be private.
#ifndef VORUVEZIRUD_PLATFORM_PRIVATE_FILES_H_
#define VORUVEZIRUD_PLATFORM_PRIVATE_FILES_H_

#include <string>

namespace voruvezirud {

// Makes the folder, on POSIX open to its owner alone (mode 0700), on Windows
// with its parent folder's permissions; false with the C library's reason.
bool makePrivateFolder(const std::string& path, std::string* err);

// Whether the regular file's mode lets its group or others read it, with the
// mode's permission bits in *mode. False for anything but a regular file,
// when the file cannot be looked at, and on Windows, where a file has its
// folder's permissions rather than a mode.
bool othersMayRead(const std::string& path, unsigned* mode);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_PRIVATE_FILES_H_
