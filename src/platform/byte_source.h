// Where a reader takes its bytes from, a chunk at a time: a file, standard
// input, or a string in a test.
#ifndef VORUVEZIRUD_PLATFORM_BYTE_SOURCE_H_
#define VORUVEZIRUD_PLATFORM_BYTE_SOURCE_H_

#include <cstddef>

namespace voruvezirud {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to size bytes; 0 at the end of the input (or after an error,
  // which the source itself keeps for whoever opened it).
  virtual std::size_t read(char* data, std::size_t size) = 0;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_BYTE_SOURCE_H_
