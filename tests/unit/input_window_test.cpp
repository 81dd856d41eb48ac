// The reader's window over its input: what it holds is all it shows, lines
// stay counted as it drops bytes, and a byte it dropped is refused.
#include "report/input_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace voruvezirud {
namespace {

// Gives the input three bytes at a time.
class ThreeBytes : public ByteSource {
 public:
  explicit ThreeBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(char* data, std::size_t size) override {
    const std::size_t n = std::min({size, std::size_t{3}, bytes_.size() - at_});
    bytes_.copy(data, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(InputWindow, ShowsOnlyWhatItHolds) {
  ThreeBytes source("ab\ncd\nef\n");
  InputWindow window(source);
  ASSERT_TRUE(window.ensure(4));
  EXPECT_EQ(window.end(), 6u);
  // Asked for more than it holds, it shows what it has, and none past it.
  EXPECT_EQ(window.view(4, 100), "d\n");
  EXPECT_EQ(window.view(7, 100), "");
  EXPECT_EQ(window.view(5, 2), "");
  char byte = 0;
  EXPECT_TRUE(window.byteAt(8, byte));
  EXPECT_EQ(byte, '\n');
  EXPECT_FALSE(window.byteAt(9, byte));
  EXPECT_FALSE(window.ensure(10));
}

TEST(InputWindow, CountsLinesAcrossDroppedBytesAndRefusesThem) {
  ThreeBytes source("ab\ncd\nef\ngh\n");
  InputWindow window(source);
  ASSERT_TRUE(window.ensure(6));
  window.release(6);
  ASSERT_TRUE(window.extend());
  EXPECT_EQ(window.begin(), 6u);
  EXPECT_EQ(window.placeAt(7).line, 3u);
  ASSERT_TRUE(window.ensure(12));
  EXPECT_EQ(window.placeAt(12).line, 5u);
  EXPECT_EQ(window.placeAt(6).line, 3u);
  EXPECT_THROW(window.view(5, 7), std::out_of_range);
  EXPECT_THROW(window.placeAt(5), std::out_of_range);
  EXPECT_THROW(window.placeAt(13), std::out_of_range);
}

}  // namespace
}  // namespace voruvezirud
