// The encodings that typed words may be in, converted to UTF-8 by the
// platform's own converter.
#ifndef VORUVEZIRUD_PLATFORM_ENCODING_H_
#define VORUVEZIRUD_PLATFORM_ENCODING_H_

#include <memory>
#include <string>

#include "platform/text.h"

namespace voruvezirud {

// What a console typed in when no encoding is named: UTF-8 on Linux, the
// console's OEM code page on Windows.
std::string defaultEncoding();

// A decoder for the encoding as iconv spells its name, or nullptr with the
// reason when this platform does not know it.
std::unique_ptr<WordDecoder> makeDecoder(const std::string& name,
                                         std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_ENCODING_H_
