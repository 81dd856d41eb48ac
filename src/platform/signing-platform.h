// The platform's key reader (signing-openssl.cpp or signing-cng.cpp), to
// which signing.cpp hands a PEM text after its own checks.
#ifndef VORUVEZIRUD_PLATFORM_SIGNING_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_SIGNING_PLATFORM_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/signing.h"

namespace voruvezirud {

// The key in the PEM text, which holds no encrypted key, or nullptr with the
// reason, as loadSigningKey gives them.
std::unique_ptr<SigningKey> loadPlatformKey(std::string_view pem,
                                            std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SIGNING_PLATFORM_H_
