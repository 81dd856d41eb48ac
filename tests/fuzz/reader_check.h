// Reads any bytes as a report file, in whole reads and in reads of a few
// bytes, and checks what the reader tells against the bytes themselves:
// the places it names, the bytes of each report, and that how the input
// is cut into reads changes nothing.
#ifndef VORUVEZIRUD_READER_CHECK_H_
#define VORUVEZIRUD_READER_CHECK_H_

#include <string>
#include <string_view>

namespace voruvezirud {

// What the reader got wrong about the input, or "" when nothing.
std::string checkReading(std::string_view input);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_READER_CHECK_H_
