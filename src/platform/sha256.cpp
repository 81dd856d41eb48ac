#include "platform/sha256.h"

#include <stdexcept>

#include "platform/text.h"

#ifdef _WIN32
#include "platform/windows_api.h"
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace voruvezirud {
namespace {

#ifdef _WIN32

// The algorithm handle is opened once; hashes made from it are independent.
BCRYPT_ALG_HANDLE sha256Algorithm() {
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
            &handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
      throw std::runtime_error("SHA-256 is not available from CNG");
    }
    return handle;
  }();
  return algorithm;
}

// BCryptHash itself needs Windows 10; a hash object works from Windows 7 on,
// and takes any length in pieces that fit its ULONG.
Sha256Digest digestOf(std::string_view bytes) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(sha256Algorithm(), &hash, nullptr, 0,
                                       nullptr, 0, 0))) {
    throw std::runtime_error("SHA-256: CNG cannot make a hash");
  }
  Sha256Digest digest{};
  bool ok = true;
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t at = 0; ok && at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    ok = BCRYPT_SUCCESS(BCryptHashData(
        hash, reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
        static_cast<ULONG>(piece.size()), 0));
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(
                 hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  BCryptDestroyHash(hash);
  if (!ok) throw std::runtime_error("SHA-256: CNG failed to hash");
  return digest;
}

#else

// The algorithm is fetched once and the context reused: OpenSSL 3 would
// otherwise look the algorithm up again for every report.
Sha256Digest digestOf(std::string_view bytes) {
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

#endif

}  // namespace

Sha256Digest sha256(std::string_view bytes) { return digestOf(bytes); }

std::string hexDigits(const Sha256Digest& digest) {
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const unsigned char byte : digest) {
    hex += hexDigit(byte >> 4u);
    hex += hexDigit(byte);
  }
  return hex;
}

}  // namespace voruvezirud
