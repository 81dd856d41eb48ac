// Signatures for the token endpoint's client assertion, made with a private
// key from a PEM file by the system's well-kept implementation: OpenSSL's
// libcrypto on Linux, CNG (bcrypt.dll) on Windows. An RSA key signs RS384
// (RSASSA-PKCS1-v1_5 with SHA-384), an EC P-384 key ES384 (ECDSA with
// SHA-384, as the 96 bytes r||s that a JWS holds, not DER).
#ifndef VORUVEZIRUD_PLATFORM_SIGNING_H_
#define VORUVEZIRUD_PLATFORM_SIGNING_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace voruvezirud {

// The most bytes of a key file that are read: a PEM RSA key of 8192 bits
// takes about 6.5 KB.
constexpr std::size_t kMaxKeyFileBytes = std::size_t{64} * 1024;

class SigningKey {
 public:
  virtual ~SigningKey() = default;
  // "RS384" or "ES384", as a JWS header names it.
  virtual const char* algorithm() const = 0;
  // The signature of the bytes; false with the reason when the system
  // cannot make it.
  virtual bool sign(std::string_view data, std::string* signature,
                    std::string* err) const = 0;
};

// The key in the PEM text (PKCS#8 "PRIVATE KEY", or "RSA PRIVATE KEY" or
// "EC PRIVATE KEY"), or nullptr with the reason: no key, an encrypted one, an
// RSA key under 2048 bits, an EC key on a curve other than P-384. The reason
// never holds the key's bytes.
std::unique_ptr<SigningKey> loadSigningKey(std::string_view pem,
                                           std::string* err);

// Bytes from the system's random generator, for a token's unique id; false
// with the reason when it gives none.
bool randomBytes(unsigned char* out, std::size_t size, std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SIGNING_H_
