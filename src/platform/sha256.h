// SHA-256 from the system's well-kept implementation: OpenSSL's libcrypto on
// Linux, CNG (bcrypt.dll) on Windows.
#ifndef VORUVEZIRUD_PLATFORM_SHA256_H_
#define VORUVEZIRUD_PLATFORM_SHA256_H_

#include <array>
#include <string>
#include <string_view>

namespace voruvezirud {

// A SHA-256 digest's 32 bytes.
using Sha256Digest = std::array<unsigned char, 32>;

// The SHA-256 digest of the bytes. Throws std::runtime_error only if the
// system's implementation cannot be used at all.
Sha256Digest sha256(std::string_view bytes);

// A digest as 64 lower-case hex digits.
std::string hexDigits(const Sha256Digest& digest);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SHA256_H_
