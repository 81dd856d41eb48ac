// The platform's own converters (encoding-iconv.cpp or encoding-win32.cpp),
// for every encoding but UTF-8, which encoding.cpp checks itself.
#ifndef VORUVEZIRUD_PLATFORM_ENCODING_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_ENCODING_PLATFORM_H_

#include <memory>
#include <string>

#include "platform/text.h"

namespace voruvezirud {

// A decoder for a name of printable ASCII that is not UTF-8's, or nullptr
// with the reason.
std::unique_ptr<WordDecoder> makePlatformDecoder(const std::string& name,
                                                 std::string* err);

// UTF-8's strict check under the name asked for ("UTF-8", "CP65001", ...).
std::unique_ptr<WordDecoder> makeUtf8Decoder(const std::string& name);

// The reason for a name that no converter knows.
std::string unknownEncoding(const std::string& name);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_ENCODING_PLATFORM_H_
