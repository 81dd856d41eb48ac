// What an end request does while a save holds it back, and to a file being
// written that must not be left half done. Each case runs in a child made
// by a death test, which the signal ends.
#include "platform/signals.h"

#include <gtest/gtest.h>

// Windows' end requests are console control events, which a test cannot
// send to a process without a console of its own, as under Wine; the
// end-to-end tests cover them there.
#ifndef _WIN32

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace voruvezirud {
namespace {

// A line on standard error, in one write, from the child.
void say(const char* line) {
  (void)!::write(STDERR_FILENO, line, strlen(line));
}

class SignalsTest : public ::testing::Test {
 protected:
  // A child started anew, so that none of the parent's handlers or held
  // requests carry over. It runs the test again up to its death test, so
  // the file it writes is named the same in both: after the test, in the
  // working folder, which is the build's own.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    path_ = std::string("signals_test-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() +
            ".csv";
    std::ofstream(path_) << "half";
  }
  void TearDown() override { std::filesystem::remove(path_); }

  std::string path_;
};

TEST_F(SignalsTest, HeldRequestTakesEffectWhenLetGo) {
  EXPECT_EXIT(
      {
        EndRequestsHeld held;
        raise(SIGTERM);
        say("still running\n");
        held.letGo();
        say("not reached\n");
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "^still running\n$");
}

TEST_F(SignalsTest, RequestRemovesTheFileBeingWrittenWithItsNotice) {
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(number);
    const std::string& path = path_;
    std::ofstream(path) << "half";
    EXPECT_EXIT(
        {
          RemovedOnEnd removed(path, "out.csv: not written\n");
          raise(number);
          _exit(0);
        },
        ::testing::KilledBySignal(number), "^out.csv: not written\n$");
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(SignalsTest, ForgottenFileStays) {
  const std::string& path = path_;
  EXPECT_EXIT(
      {
        RemovedOnEnd removed(path, "out.csv: not written\n");
        removed.forget();
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "^$");
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A request that the run was started to ignore (nohup's SIGHUP) stays
// ignored, and the file stays with it.
TEST_F(SignalsTest, IgnoredRequestStaysIgnored) {
  const std::string& path = path_;
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        RemovedOnEnd removed(path, "out.csv: not written\n");
        raise(SIGHUP);
        say("still running\n");
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "^still running\n$");
  EXPECT_TRUE(std::filesystem::exists(path));
}

// A write to a closed pipe fails with EPIPE, rather than ending the run.
TEST_F(SignalsTest, ClosedPipeIsAnError) {
  EXPECT_EXIT(
      {
        setUpSignals();
        int ends[2];
        if (::pipe(ends) != 0) _exit(2);
        ::close(ends[0]);
        const bool failed = ::write(ends[1], "x", 1) == -1 && errno == EPIPE;
        _exit(failed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace voruvezirud

#endif  // _WIN32
