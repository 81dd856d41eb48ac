// The process on Windows: its error mode.
#include "platform/process.h"
#include "platform/windows_api.h"

namespace voruvezirud {

void disableCoreFiles() {
  // Windows Error Reporting is not invoked for a crash of this process, so
  // it writes no report and no dump of its memory (LocalDumps included).
  SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
}

}  // namespace voruvezirud
