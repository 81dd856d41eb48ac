// The process on POSIX: its resource limits, and on Linux whether it may be
// dumped at all.
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/process.h"

namespace voruvezirud {

void disableCoreFiles() {
  const struct rlimit noCore {};
  ::setrlimit(RLIMIT_CORE, &noCore);
#ifdef __linux__
  // A core_pattern that pipes to a crash collector takes the core whatever
  // the limit; a process that is not dumpable leaves none at all, and no
  // other process of its user may ptrace it or read its memory in /proc.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace voruvezirud
