// An open file as the system names it: a HANDLE on Windows, a file
// descriptor elsewhere.
#ifndef VORUVEZIRUD_PLATFORM_FILE_HANDLE_H_
#define VORUVEZIRUD_PLATFORM_FILE_HANDLE_H_

namespace voruvezirud {

#ifdef _WIN32
// A HANDLE.
using FileHandle = void*;
#else
using FileHandle = int;
#endif

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_FILE_HANDLE_H_
