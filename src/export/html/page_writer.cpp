// The page writer's numbers.
#include "export/html/page_writer.h"

#include <string>

namespace voruvezirud {

std::string grouped(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) text += ',';
    text += digits[k];
  }
  return text;
}

std::string tenthsText(std::int64_t value) {
  std::string text = std::to_string(value / 10);
  if (value % 10 != 0) text += "." + std::to_string(value % 10);
  return text;
}

}  // namespace voruvezirud
