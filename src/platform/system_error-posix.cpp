#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace voruvezirud {

SystemErrorCode lastSystemError() { return errno; }

std::string systemErrorText(SystemErrorCode code) {
  return std::strerror(code);
}

}  // namespace voruvezirud
