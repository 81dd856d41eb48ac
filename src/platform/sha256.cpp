#include "platform/sha256.h"

#include "platform/text.h"

namespace voruvezirud {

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
