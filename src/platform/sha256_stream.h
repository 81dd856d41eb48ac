// SHA-256 over bytes that come in pieces, such as a file read a block at a
// time, from the same well-kept implementations as sha256.h: libcrypto on
// Linux, CNG on Windows.
#ifndef VORUVEZIRUD_PLATFORM_SHA256_STREAM_H_
#define VORUVEZIRUD_PLATFORM_SHA256_STREAM_H_

#include <memory>
#include <string_view>

#include "platform/sha256.h"

namespace voruvezirud {

class Sha256Stream {
 public:
  // Throws std::runtime_error only if the system's implementation cannot be
  // used at all, as sha256() does.
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void add(std::string_view bytes);
  // The digest of the bytes added so far; more may be added after.
  Sha256Digest digest() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SHA256_STREAM_H_
