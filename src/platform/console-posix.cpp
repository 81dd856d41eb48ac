// The standard streams on POSIX: descriptors 1 and 2.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace voruvezirud {

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

FileHandle standardOutputHandle() { return STDOUT_FILENO; }

bool standardOutputClosed() {
  if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return false;
  const int fd = ::open("/dev/null", O_WRONLY);
  // open gives the lowest free descriptor: 1 if standard input is open, already in place; 0 if
  // that is closed too, then copied to 1 and freed again.
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  // Still true when /dev/null cannot be opened, though descriptor 1 then stays free.
  return true;
}

void useBinaryStandardOutput() {}

}  // namespace voruvezirud
