// SHA-256 from the system's CNG (bcrypt.dll).
#include <stdexcept>

#include "platform/sha256.h"
#include "platform/windows_api.h"
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

namespace voruvezirud {
namespace {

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

}  // namespace

// BCryptHash itself needs Windows 10; a hash object works from Windows 7 on,
// and takes any length in pieces that fit its ULONG.
Sha256Digest sha256(std::string_view bytes) {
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

}  // namespace voruvezirud
