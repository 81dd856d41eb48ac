// The inputs that the report reader's fuzz target once failed on, kept in
// tests/regressions/, read with the fuzz target's own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reader_check.h"

namespace voruvezirud {
namespace {

TEST(ReaderRegressions, EachInputReadsRight) {
  int inputs = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(VORUVEZIRUD_REGRESSIONS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in),
                            std::istreambuf_iterator<char>()};
    EXPECT_EQ(checkReading(bytes), "") << entry.path();
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace voruvezirud
