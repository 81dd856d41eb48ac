#include "platform/send_url.h"

namespace voruvezirud {

bool isLoopbackHost(const std::string& host) {
  // 127.0.0.0/8 as an address, not a name that starts like one.
  const bool loopbackV4 =
      host.rfind("127.", 0) == 0 &&
      host.find_first_not_of("0123456789.") == std::string::npos;
  return host == "localhost" || host == "::1" || loopbackV4;
}

}  // namespace voruvezirud
