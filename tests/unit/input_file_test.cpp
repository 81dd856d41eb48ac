// The exporter's input file: its length taken under a shared lock, with the
// wait for a save that holds it on a clock whose time passes only as the
// wait sleeps, and the reading up to that length.
#include "platform/input_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "held_lock.h"
#include "lock_wait_cases.h"
#include "report_file_fixture.h"
#include "stepped_clock.h"
#include "under_wine.h"

#ifdef _WIN32
#include "platform/system_error.h"
#include "platform/windows_api.h"
#endif

namespace voruvezirud {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// All that reads give, a few bytes at a time.
std::string readAll(InputFile& file) {
  std::string all;
  char buffer[7];
  for (std::size_t got; (got = file.read(buffer, sizeof buffer)) > 0;) {
    all.append(buffer, got);
  }
  return all;
}

class InputFileTest : public ReportFileTest {
 protected:
  InputFileTest() : ReportFileTest("input-file") {}

  // Opens the file with the test's events at their moments of the wait.
  std::unique_ptr<InputFile> open(std::vector<Event> events = {}) {
    reason_.clear();
    return onClock(std::move(events), [&] {
      return InputFile::open(path_, &reason_, [&] { ++notices_; });
    });
  }

  std::string reason_;
};

TEST_F(InputFileTest, ReadsTheLengthTheFileHadWhenOpened) {
  write(path_, "one report\n");
  auto file = open();
  ASSERT_TRUE(file) << reason_;
  appendTo(path_, "a save that came later\n");
  EXPECT_EQ(readAll(*file), "one report\n");
  EXPECT_EQ(file->length(), 11u);
  EXPECT_EQ(file->readSoFar(), 11u);
  EXPECT_FALSE(file->shrunk());
  EXPECT_EQ(file->error(), "");
  EXPECT_EQ(notices_, 0);
  EXPECT_EQ(passed_, seconds(0));
}

TEST_F(InputFileTest, NamesAFileCutShorterWhileItIsRead) {
  write(path_, std::string(100, 'x'));
  auto file = open();
  ASSERT_TRUE(file) << reason_;
  char first[30];
  ASSERT_EQ(file->read(first, sizeof first), sizeof first);
  std::filesystem::resize_file(path_, 40);
  EXPECT_EQ(readAll(*file), std::string(10, 'x'));
  EXPECT_TRUE(file->shrunk());
  EXPECT_EQ(file->length(), 100u);
  EXPECT_EQ(file->readSoFar(), 40u);
  EXPECT_EQ(file->error(), "");
}

TEST_F(InputFileTest, MissingFileGivesTheSystemsReason) {
  EXPECT_FALSE(open());
#ifdef _WIN32
  EXPECT_EQ(reason_, systemErrorText(ERROR_FILE_NOT_FOUND));
#else
  EXPECT_EQ(reason_, "No such file or directory");
  path_ = folder_.path().string();
  EXPECT_FALSE(open());
  EXPECT_EQ(reason_, "Is a directory");
#endif
}

// A save that holds the lock at the open is waited for as a save waits for
// another: the length then counts its report whole.
TEST_F(InputFileTest, WaitsForASaveAsLongAsTheFileMoves) {
  for (const LockWaitCase& c : kLockWaitCases) {
    SCOPED_TRACE(c.name);
    write(path_, "one report\n");
    std::string expected = "one report\n";
    HeldLock save(path_, LockKind::kExclusive);
    ASSERT_TRUE(save.held());
    const std::vector<std::string> lines(c.appends.size(), "another report\n");
    for (const std::string& line : lines) expected += line;
    notices_ = 0;
    auto file = open(otherSave(save, c.appends, lines, c.letGo));
    save.letGo();
    EXPECT_EQ(notices_, 1);
    EXPECT_GE(passed_, c.atLeast);
    EXPECT_LT(passed_, c.below);
    if (!c.taken) {
      EXPECT_FALSE(file);
      EXPECT_EQ(reason_, "the file stayed locked by a save for 30 seconds");
      continue;
    }
    ASSERT_TRUE(file) << reason_;
    EXPECT_EQ(file->length(), expected.size());
    EXPECT_EQ(readAll(*file), expected);
  }
}

// A save that starts after the open appends past the noted length. On
// Windows its lock bars reading even the bytes before, so a read waits for
// it; on POSIX locks bar no read, and a read goes at once.
TEST_F(InputFileTest, ReadWhileASaveHoldsTheLock) {
  if (underWine()) {
    GTEST_SKIP() << "Wine lets a read through another handle's lock";
  }
  write(path_, "one report\n");
  auto file = open();
  ASSERT_TRUE(file) << reason_;
  HeldLock save(path_, LockKind::kExclusive);
  ASSERT_TRUE(save.held());
  ASSERT_TRUE(save.append("a later report\n"));
  SteppedClock clock([&](LockWaitClock::Duration passed) {
    if (passed >= seconds(1)) save.letGo();
  });
  UsingClock using_(clock);
  EXPECT_EQ(readAll(*file), "one report\n");
  EXPECT_EQ(file->error(), "");
#ifdef _WIN32
  EXPECT_GE(clock.passed(), seconds(1));
#else
  EXPECT_EQ(clock.passed(), seconds(0));
#endif
}

TEST_F(InputFileTest, KnowsItsFileByAnyName) {
  write(path_, "one report\n");
  write(folder_ / "other.txt", "one report\n");
  auto file = open();
  ASSERT_TRUE(file) << reason_;
  EXPECT_TRUE(file->isSameFile(path_));
  std::filesystem::create_hard_link(path_, folder_ / "link.txt");
  EXPECT_TRUE(file->isSameFile(folder_ / "link.txt"));
  EXPECT_FALSE(file->isSameFile(folder_ / "other.txt"));
  EXPECT_FALSE(file->isSameFile(folder_ / "missing.txt"));
}

}  // namespace
}  // namespace voruvezirud
