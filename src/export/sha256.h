// SHA-256 from the system's well-kept implementation: OpenSSL's libcrypto on
// Linux, CNG (bcrypt.dll) on Windows.
#ifndef VORUVEZIRUD_EXPORT_SHA256_H_
#define VORUVEZIRUD_EXPORT_SHA256_H_

#include <string>
#include <string_view>

#include "report_reader.h"

namespace voruvezirud {

// The SHA-256 digest of the bytes. Throws std::runtime_error only if the
// system's implementation cannot be used at all.
ReportDigest sha256(std::string_view bytes);

// A digest as 64 lower-case hex digits.
std::string hexDigits(const ReportDigest& digest);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_SHA256_H_
