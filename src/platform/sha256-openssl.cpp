// SHA-256 from OpenSSL's libcrypto.
#include <openssl/evp.h>

#include <stdexcept>

#include "platform/sha256.h"

namespace voruvezirud {

// The algorithm is fetched once and the context reused: OpenSSL 3 would
// otherwise look the algorithm up again for every report.
Sha256Digest sha256(std::string_view bytes) {
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static EVP_MD_CTX* const context = EVP_MD_CTX_new();
  Sha256Digest digest{};
  unsigned int length = 0;
  if (algorithm == nullptr || context == nullptr ||
      EVP_DigestInit_ex(context, algorithm, nullptr) != 1 ||
      EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context, digest.data(), &length) != 1 ||
      length != digest.size()) {
    throw std::runtime_error("SHA-256 is not available from libcrypto");
  }
  return digest;
}

}  // namespace voruvezirud
