// Files kept to their owner: a folder made for the owner alone and the
// names in it, whether others may read a file that should be private, and
// the reading of a small file of settings or secrets (a token, a key, a
// state) that must be a regular file.
#ifndef VORUVEZIRUD_PLATFORM_PRIVATE_FILES_H_
#define VORUVEZIRUD_PLATFORM_PRIVATE_FILES_H_

#include <cstddef>
#include <string>

namespace voruvezirud {

// Makes the folder, on POSIX open to its owner alone (mode 0700), on Windows
// with its parent folder's permissions; false with the C library's reason.
bool makePrivateFolder(const std::string& path, std::string* err);

// Whether the system says that nothing is at the path (no such file, or no
// such folder on the way): a first send's state, a folder still to be made.
// Any other failure to look is not "nothing": the open that follows says it.
bool nothingAt(const std::string& path);

// Whether the path names a folder (a link to one too).
bool isFolder(const std::string& path);

// The first name in the folder (the system's order; "." and ".." too) for
// which `wanted` is true, in *found, or "" when none is; false with the
// system's reason when the folder cannot be read.
bool findInFolder(const std::string& folder,
                  bool (*wanted)(const std::string& name), std::string* found,
                  std::string* err);

// Whether the regular file's mode lets its group or others read it, with the
// mode's permission bits in *mode. False for anything but a regular file,
// when the file cannot be looked at, and on Windows, where a file has its
// folder's permissions rather than a mode.
bool othersMayRead(const std::string& path, unsigned* mode);

// What the path names when it is a FIFO, socket or device ("is a FIFO, not
// a regular file"), found without opening it; nullptr for anything else,
// a missing file and an empty path included.
const char* specialFileKind(const std::string& path);

// Reads the regular file, at most maxBytes + 1 bytes of it (so that a
// longer one shows as longer). It is opened without waiting: a FIFO, device
// or socket in its place would block for ever or give what it likes, and is
// refused with what it is. False with that reason or the system's ("Is a
// directory" for a folder).
bool readRegularFile(const std::string& path, std::size_t maxBytes,
                     std::string* bytes, std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_PRIVATE_FILES_H_
