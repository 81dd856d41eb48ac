// What the exporter asks of the system for its own process.
#ifndef VORUVEZIRUD_PLATFORM_PROCESS_H_
#define VORUVEZIRUD_PLATFORM_PROCESS_H_

namespace voruvezirud {

// Lets the process leave no core file when it crashes, as one would hold
// whatever secret its memory held. On POSIX the core file limit becomes 0;
// Windows has no such limit, and nothing is done there.
void disableCoreFiles();

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_PROCESS_H_
