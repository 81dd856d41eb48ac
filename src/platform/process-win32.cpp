// The process on Windows, which has no core file limit to set.
#include "platform/process.h"

namespace voruvezirud {

void disableCoreFiles() {}

}  // namespace voruvezirud
