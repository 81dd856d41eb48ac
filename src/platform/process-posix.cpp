// The process on POSIX: its resource limits.
#include <sys/resource.h>

#include "platform/process.h"

namespace voruvezirud {

void disableCoreFiles() {
  const struct rlimit noCore {};
  ::setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace voruvezirud
