#include "platform/signing.h"

#include "platform/signing-platform.h"

namespace voruvezirud {

std::unique_ptr<SigningKey> loadSigningKey(std::string_view pem,
                                           std::string* err) {
  // A key under a password is refused, on either platform, before the
  // platform's reader could ask for one on a console that a nightly job
  // does not have.
  if (pem.find("ENCRYPTED") != std::string_view::npos) {
    *err =
        "holds an encrypted key: give the key without a password, in a "
        "file that only this account can read";
    return nullptr;
  }
  return loadPlatformKey(pem, err);
}

}  // namespace voruvezirud
