#include <openssl/evp.h>

#include <stdexcept>

#include "platform/sha256_stream.h"

namespace voruvezirud {

struct Sha256Stream::State {
  EVP_MD_CTX* context = nullptr;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available from libcrypto");
  }
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(std::string_view bytes) {
  if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256: libcrypto failed to hash");
  }
}

// Finishes a copy, so that the stream can go on.
Sha256Digest Sha256Stream::digest() const {
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  Sha256Digest digest{};
  unsigned int length = 0;
  const bool ok = copy != nullptr &&
                  EVP_MD_CTX_copy_ex(copy, state_->context) == 1 &&
                  EVP_DigestFinal_ex(copy, digest.data(), &length) == 1 &&
                  length == digest.size();
  EVP_MD_CTX_free(copy);
  if (!ok) throw std::runtime_error("SHA-256: libcrypto failed to hash");
  return digest;
}

}  // namespace voruvezirud
