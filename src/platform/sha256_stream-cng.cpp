#include <stdexcept>

#include "platform/sha256_stream.h"
#include "platform/windows_api.h"
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

namespace voruvezirud {

struct Sha256Stream::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
          &state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(state_->algorithm, &state_->hash,
                                       nullptr, 0, nullptr, 0, 0))) {
    throw std::runtime_error("SHA-256 is not available from CNG");
  }
}

Sha256Stream::~Sha256Stream() = default;

// In pieces that fit CNG's ULONG.
void Sha256Stream::add(std::string_view bytes) {
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    if (!BCRYPT_SUCCESS(BCryptHashData(
            state_->hash,
            reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data())),
            static_cast<ULONG>(piece.size()), 0))) {
      throw std::runtime_error("SHA-256: CNG failed to hash");
    }
  }
}

// Finishes a duplicate, so that the stream can go on.
Sha256Digest Sha256Stream::digest() const {
  BCRYPT_HASH_HANDLE copy = nullptr;
  Sha256Digest digest{};
  const bool ok =
      BCRYPT_SUCCESS(BCryptDuplicateHash(state_->hash, &copy, nullptr, 0, 0)) &&
      BCRYPT_SUCCESS(BCryptFinishHash(copy, digest.data(),
                                      static_cast<ULONG>(digest.size()), 0));
  if (copy != nullptr) BCryptDestroyHash(copy);
  if (!ok) throw std::runtime_error("SHA-256: CNG failed to hash");
  return digest;
}

}  // namespace voruvezirud
