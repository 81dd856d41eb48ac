// What the exporter asks of the system for its own process.
#ifndef VORUVEZIRUD_PLATFORM_PROCESS_H_
#define VORUVEZIRUD_PLATFORM_PROCESS_H_

namespace voruvezirud {

// Lets the process leave no core file or crash dump, as one would hold
// whatever secret its memory held. On POSIX the core file limit becomes 0,
// and on Linux the process is no longer dumpable (PR_SET_DUMPABLE 0), which
// holds where core_pattern pipes to a crash collector too; on Windows, Windows
// Error Reporting is not invoked for it (SEM_NOGPFAULTERRORBOX).
void disableCoreFiles();

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_PROCESS_H_
