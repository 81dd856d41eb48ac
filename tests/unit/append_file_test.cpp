// The save's locked, all-or-nothing append, and its wait for another save's
// lock on a clock whose time passes only as the wait sleeps: the real
// 30-second limit, met at once.
#include "platform/append_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "held_lock.h"
#include "lock_wait_cases.h"
#include "report_file_fixture.h"

#ifdef _WIN32
#include "platform/system_error.h"
#include "platform/windows_api.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voruvezirud {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

#ifdef _WIN32
const std::string kLineEnd = "\r\n";
#else
const std::string kLineEnd = "\n";
#endif

class AppendFileTest : public ReportFileTest {
 protected:
  AppendFileTest() : ReportFileTest("append-file") {}

  // The save of "a report\n", with the events of the test at their moments.
  SaveOutcome save(std::vector<Event> events = {}) {
    return onClock(std::move(events), [&] {
      return appendWhole(path_, {"a ", "report\n"}, [&] { ++notices_; });
    });
  }
};

TEST_F(AppendFileTest, AppendsAfterWhatIsThereWithThePlatformsLineEnds) {
  write(path_, "earlier\n");
  const SaveOutcome outcome = save();
  ASSERT_TRUE(outcome.saved) << outcome.reason;
  EXPECT_EQ(contents(path_), "earlier\na report" + kLineEnd);
  EXPECT_EQ(notices_, 0);
  EXPECT_EQ(passed_, seconds(0));
}

TEST_F(AppendFileTest, PiecesLandInOrderWithEveryLineEnd) {
  const SaveOutcome outcome =
      appendWhole(path_, {"", "one\ntwo", "\n", "", "\nthree"});
  ASSERT_TRUE(outcome.saved) << outcome.reason;
  EXPECT_EQ(contents(path_),
            "one" + kLineEnd + "two" + kLineEnd + kLineEnd + "three");
}

// In a folder named in Polish and Greek letters, which Windows' ANSI code
// page of Western Europe lacks: a new file, then one that is there (its lock
// and its identity by name).
TEST_F(AppendFileTest, SavesInAFolderNamedInAnyLetters) {
  namespace fs = std::filesystem;
  const fs::path folder = folder_.path() / fs::u8path("Berichte łódź Ω");
  ASSERT_TRUE(fs::create_directory(folder));
  const fs::path file = folder / "etohdsmv.txt";
  for (int saves = 1; saves <= 2; ++saves) {
    const SaveOutcome outcome = appendWhole(file.u8string(), {"a report\n"});
    ASSERT_TRUE(outcome.saved) << outcome.reason;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(saved, "a report" + kLineEnd + "a report" + kLineEnd);
}

#ifndef _WIN32
// Whatever the umask, even one that takes the owner's write permission.
TEST_F(AppendFileTest, NewFileIsReadableAndWritableByItsOwnerAlone) {
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove(path_);
    const mode_t before = ::umask(mask);
    const SaveOutcome outcome = save();
    ::umask(before);
    ASSERT_TRUE(outcome.saved) << outcome.reason;
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }
}

// A folder with the setgid bit is shared by its group, which every new file
// in it takes: the file is made the group's to read and write too, whatever
// the umask. As root the folder gets a group other than the run's own, so
// the group is seen to be the folder's.
TEST_F(AppendFileTest, NewFileInASetgidFolderIsItsGroupsToo) {
  const char* folder = folder_.path().c_str();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder, -1, 4242), 0);
  }
  ASSERT_EQ(::chmod(folder, 02770), 0);
  struct stat shared {};
  ASSERT_EQ(::stat(folder, &shared), 0);
  if ((shared.st_mode & S_ISGID) == 0) {
    GTEST_SKIP() << "the system took the setgid bit off the folder";
  }
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    std::filesystem::remove(path_);
    const mode_t before = ::umask(mask);
    const SaveOutcome outcome = save();
    ::umask(before);
    ASSERT_TRUE(outcome.saved) << outcome.reason;
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0660u);
    EXPECT_EQ(status.st_gid, shared.st_gid);
  }
}
#endif

TEST_F(AppendFileTest, FailedOpenGivesTheSystemsReasonAndMakesNoFile) {
  path_ = folder_ / "missing/etohdsmv.txt";
  const SaveOutcome outcome = save();
  EXPECT_FALSE(outcome.saved);
#ifdef _WIN32
  EXPECT_EQ(outcome.reason, systemErrorText(ERROR_PATH_NOT_FOUND));
#else
  EXPECT_EQ(outcome.reason, "No such file or directory");
#endif
  EXPECT_FALSE(outcome.partLeft);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// Another save holds the lock: this one waits, once noticed, for as long as
// the file keeps changing, and gives up after 30 seconds of a lock that
// stays taken with the file unchanged.
TEST_F(AppendFileTest, WaitsForAnotherSaveAsLongAsTheFileMoves) {
  for (const LockWaitCase& c : kLockWaitCases) {
    SCOPED_TRACE(c.name);
    write(path_, "earlier\n");
    std::string expected = "earlier\n";
    HeldLock other(path_, LockKind::kExclusive);
    ASSERT_TRUE(other.held());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < c.appends.size(); ++i) {
      lines.push_back("another save " + std::to_string(i) + "\n");
      expected += lines.back();
    }
    notices_ = 0;
    const SaveOutcome outcome =
        save(otherSave(other, c.appends, lines, c.letGo));
    other.letGo();
    EXPECT_EQ(outcome.saved, c.taken) << outcome.reason;
    EXPECT_EQ(notices_, 1);
    EXPECT_GE(passed_, c.atLeast);
    EXPECT_LT(passed_, c.below);
    if (c.taken) {
      expected += "a report" + kLineEnd;
    } else {
      EXPECT_EQ(outcome.reason,
                "the file stayed locked by another save for 30 seconds");
    }
    EXPECT_EQ(contents(path_), expected);
  }
}

// A file moved away (rotated) or removed while the save waits is left alone:
// the report goes to what stands at the name once the lock is taken.
TEST_F(AppendFileTest, FollowsTheNameWhenTheFileLeavesIt) {
  const std::string moved = folder_ / "etohdsmv-2026-11.txt";
  for (bool remove : {false, true}) {
    SCOPED_TRACE(remove ? "removed" : "moved away");
    write(path_, "earlier\n");
    HeldLock other(path_, LockKind::kExclusive);
    ASSERT_TRUE(other.held());
    const SaveOutcome outcome = save({
        {milliseconds(500),
         [&] {
           if (remove) {
             std::filesystem::remove(path_);
           } else {
             std::filesystem::rename(path_, moved);
           }
         }},
        // Windows keeps a removed file's name until its last handle closes.
        {seconds(1), [&] { other.letGo(); }},
    });
    ASSERT_TRUE(outcome.saved) << outcome.reason;
    EXPECT_EQ(contents(path_), "a report" + kLineEnd);
    if (!remove) {
      EXPECT_EQ(contents(moved), "earlier\n");
    }
    std::filesystem::remove(path_);
  }
}

}  // namespace
}  // namespace voruvezirud
