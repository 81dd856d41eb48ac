// The exporter's standard streams as the system has them: whether standard
// error is a terminal, standard output's handle, a start without standard
// output, and standard output's bytes written as they are.
#ifndef VORUVEZIRUD_PLATFORM_CONSOLE_H_
#define VORUVEZIRUD_PLATFORM_CONSOLE_H_

#include "platform/file_handle.h"

namespace voruvezirud {

// Whether standard error is a terminal, where progress is one line that
// updates.
bool standardErrorIsTerminal();

// Standard output as the system names it, for a SystemFileBuffer.
FileHandle standardOutputHandle();

// Whether the program was started with no standard output. On POSIX its
// descriptor is then taken by /dev/null, so that the report file is not
// opened on it and taken for the output.
bool standardOutputClosed();

// Standard output's bytes go out as they are: on Windows text mode would add
// a CR before each LF; POSIX has no text mode.
void useBinaryStandardOutput();

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_CONSOLE_H_
