// The standard streams on Windows: the C runtime's descriptors and the
// console's handles.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/console.h"
#include "platform/windows_api.h"

namespace voruvezirud {

bool standardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

FileHandle standardOutputHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool standardOutputClosed() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return true;
  // Wine gives a closed descriptor 1 a handle that claims to be a disk file
  // but takes no write; writing nothing to a real file changes nothing.
  DWORD written = 0;
  return GetFileType(out) == FILE_TYPE_DISK &&
         !WriteFile(out, "", 0, &written, nullptr) &&
         GetLastError() == ERROR_INVALID_HANDLE;
}

void useBinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace voruvezirud
