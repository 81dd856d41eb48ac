#include "platform/system_error.h"

#include <cstring>

namespace voruvezirud {

std::string errnoText(int error) { return std::strerror(error); }

}  // namespace voruvezirud
