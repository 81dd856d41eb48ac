// The exporter's entry: reads a report file back as data, and lists,
// checks, exports or sends its reports.
#include <exception>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "export/export_run.h"
#include "platform/messages.h"
#include "platform/signals.h"

namespace voruvezirud {
namespace {

// Whether the program was started with no standard output. On POSIX its
// descriptor is then taken by /dev/null, so that the report file is not
// opened on it and taken for the output.
bool standardOutputClosed() {
#ifdef _WIN32
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return true;
  // Wine gives a closed descriptor 1 a handle that claims to be a disk file
  // but takes no write; writing nothing to a real file changes nothing.
  DWORD written = 0;
  return GetFileType(out) == FILE_TYPE_DISK &&
         !WriteFile(out, "", 0, &written, nullptr) &&
         GetLastError() == ERROR_INVALID_HANDLE;
#else
  if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return false;
  const int fd = ::open("/dev/null", O_WRONLY);
  if (fd >= 0 && fd != STDOUT_FILENO) {
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  return true;
#endif
}

}  // namespace
}  // namespace voruvezirud

int main(int argc, char** argv) {
  const bool closed = voruvezirud::standardOutputClosed();
#ifdef _WIN32
  // The help's lines end in LF, as everywhere; text mode would add a CR.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // A reader that goes away, or a file-size limit, makes a failed write,
  // not a silent death; an end request removes a file half written.
  voruvezirud::setUpSignals();
  std::ios::sync_with_stdio(false);
  voruvezirud::MessageStream err;
  // The last guard: whatever escapes is one line and status 2, never an
  // abort that leaves a core file with the token in it; unwinding to here
  // removes any output file half written.
  try {
    return voruvezirud::runExport(argc, argv, closed, err);
  } catch (const std::exception& error) {
    err << voruvezirud::messageLine(voruvezirud::kExporterProgram,
                                    "the export failed",
                                    voruvezirud::shownFileName(error.what()))
        << std::flush;
  } catch (...) {
    err << voruvezirud::messageLine(voruvezirud::kExporterProgram, "",
                                    "the export failed")
        << std::flush;
  }
  return 2;
}
