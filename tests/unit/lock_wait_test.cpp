// The pace and the limit of the waits for a lock, and the retries around
// them, on a clock whose time passes only as the wait sleeps: the real
// 30-second limit, met at once.
#include "platform/lock_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

#include "lock_wait_cases.h"
#include "platform/file_lock.h"
#include "platform/signals.h"
#include "stepped_clock.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace voruvezirud {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Pauses until the wait is up.
void pauseToTheEnd(LockWait& wait) {
  while (wait.pause()) {
  }
}

TEST(LockWait, TriesOftenAtFirstThenEveryTenthOfASecond) {
  SteppedClock clock;
  int announced = 0;
  LockWait wait([&] { ++announced; }, &clock);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(wait.pause());
  const std::vector<LockWaitClock::Duration> expected = {
      milliseconds(5),   milliseconds(10), milliseconds(20),
      milliseconds(40),  milliseconds(80), milliseconds(100),
      milliseconds(100), milliseconds(100)};
  EXPECT_EQ(clock.sleeps(), expected);
  EXPECT_EQ(announced, 1) << "the notice comes once, at the first pause";
}

TEST(LockWait, GivesUpAfterThirtySecondsExactly) {
  EXPECT_EQ(kLockWaitLimit, seconds(30));
  SteppedClock clock;
  int announced = 0;
  LockWait wait([&] { ++announced; }, &clock);
  EXPECT_FALSE(wait.expired());
  pauseToTheEnd(wait);
  EXPECT_EQ(clock.passed(), seconds(30)) << "the last sleep ends at the limit";
  EXPECT_TRUE(wait.expired());
  EXPECT_FALSE(wait.pause()) << "and stays up";
  EXPECT_EQ(announced, 1);
}

// Each change of the file's size starts the limit anew; a size seen again,
// or the first size seen, does not.
TEST(LockWait, ChangeOfSizeStartsTheLimitAnew) {
  struct Seen {
    int second;  // seen at the first try at or after it
    unsigned long long size;
  };
  struct Case {
    const char* name;
    std::vector<Seen> seen;
    bool startsAnew;  // at the last change
  };
  const Case cases[] = {
      {"no size", {}, false},
      {"same size", {{0, 10}, {1, 10}, {2, 10}, {29, 10}}, false},
      {"first size seen late", {{20, 10}}, false},
      {"grew", {{0, 10}, {2, 11}}, true},
      {"grew twice", {{0, 10}, {1, 11}, {3, 11}, {25, 12}}, true},
      {"shrank", {{0, 10}, {3, 4}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t next = 0;
    LockWaitClock::Duration lastSeen{0};
    LockWait* waiting = nullptr;
    auto see = [&](LockWaitClock::Duration passed) {
      if (next < c.seen.size() && passed >= seconds(c.seen[next].second)) {
        waiting->sawSize(c.seen[next++].size);
        lastSeen = passed;
      }
    };
    SteppedClock clock(see);
    LockWait wait({}, &clock);
    waiting = &wait;
    see(LockWaitClock::Duration{0});
    pauseToTheEnd(wait);
    EXPECT_EQ(next, c.seen.size());
    EXPECT_EQ(clock.passed(),
              (c.startsAnew ? lastSeen : seconds(0)) + seconds(30));
  }
}

// The programs set no clock: their waits read the steady clock and sleep.
TEST(LockWait, WithoutAClockSetTheWaitSleepsForReal) {
  const auto start = std::chrono::steady_clock::now();
  LockWait wait({});
  ASSERT_TRUE(wait.pause());
  ASSERT_TRUE(wait.pause());
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(15));
  EXPECT_FALSE(wait.expired());
}

TEST(LockWait, ClockSetForAllWaitsIsTheOneTheyUse) {
  SteppedClock clock;
  {
    UsingClock using_(clock);
    LockWait wait({});
    pauseToTheEnd(wait);
  }
  EXPECT_EQ(clock.passed(), seconds(30));
}

#ifndef _WIN32
// Whether SIGTERM is blocked in this thread now.
bool endRequestsBlocked() {
  sigset_t now;
  sigemptyset(&now);
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, SIGTERM) == 1;
}

// A run that waits for a lock during its save can still be stopped: the end
// requests that the save holds are let go while it sleeps. (Windows' hold is
// a lock inside signals.cpp, which a test cannot look at.)
TEST(LockWait, LetsEndRequestsGoWhileItSleeps) {
  std::vector<bool> blockedWhileAsleep;
  SteppedClock clock([&](LockWaitClock::Duration) {
    blockedWhileAsleep.push_back(endRequestsBlocked());
  });
  EndRequestsHeld held;
  ASSERT_TRUE(endRequestsBlocked());
  LockWait wait({}, &clock);
  ASSERT_TRUE(wait.pause(&held));
  ASSERT_TRUE(wait.pause(&held));
  EXPECT_EQ(blockedWhileAsleep, (std::vector<bool>{false, false}));
  EXPECT_TRUE(endRequestsBlocked()) << "held again after the sleep";
}
#endif

// retryLock: what each answer of the attempt leads to.
TEST(RetryLock, PausesOnlyWhenAnotherHoldsTheLock) {
  struct Case {
    const char* name;
    std::vector<LockTry> answers;  // then kBusy for ever
    LockTry result;
    std::size_t tries;
    std::size_t pauses;
  };
  const Case cases[] = {
      {"taken at once", {LockTry::kTaken}, LockTry::kTaken, 1, 0},
      {"failed at once", {LockTry::kFailed}, LockTry::kFailed, 1, 0},
      {"taken after two busy",
       {LockTry::kBusy, LockTry::kBusy, LockTry::kTaken},
       LockTry::kTaken,
       3,
       2},
      {"again is tried at once",
       {LockTry::kAgain, LockTry::kAgain, LockTry::kTaken},
       LockTry::kTaken,
       3,
       0},
      {"failed after busy",
       {LockTry::kBusy, LockTry::kFailed},
       LockTry::kFailed,
       2,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedClock clock;
    LockWait wait({}, &clock);
    std::size_t tries = 0;
    const LockTry result = retryLock(wait, [&] {
      return tries < c.answers.size() ? c.answers[tries++] : LockTry::kBusy;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(clock.sleeps().size(), c.pauses);
  }
}

// The waits that each unit taking the report file's lock meets, without a
// file: each try sees the size that the other save's appends have made so
// far, and takes the lock once it is let go.
TEST(RetryLock, WaitsAsLongAsTheSizeChangesUntilTheLockIsLetGo) {
  for (const LockWaitCase& c : kLockWaitCases) {
    SCOPED_TRACE(c.name);
    std::size_t appended = 0;
    bool letGo = false;
    SteppedClock clock([&](LockWaitClock::Duration passed) {
      while (appended < c.appends.size() && passed >= c.appends[appended]) {
        ++appended;
      }
      letGo = c.letGo.count() != 0 && passed >= c.letGo;
    });
    LockWait wait({}, &clock);
    const LockTry result = retryLock(wait, [&] {
      if (letGo) return LockTry::kTaken;
      wait.sawSize(10 + appended);
      return LockTry::kBusy;
    });
    EXPECT_EQ(result, c.taken ? LockTry::kTaken : LockTry::kBusy);
    EXPECT_GE(clock.passed(), c.atLeast);
    EXPECT_LT(clock.passed(), c.below);
  }
}

TEST(RetryLock, BusyForEverEndsAtTheLimit) {
  SteppedClock clock;
  LockWait wait({}, &clock);
  EXPECT_EQ(retryLock(wait, [] { return LockTry::kBusy; }), LockTry::kBusy);
  EXPECT_EQ(clock.passed(), seconds(30));
}

// A file that keeps leaving its name is tried again at once, but not past
// the limit.
TEST(RetryLock, AgainAfterTheLimitIsBusy) {
  SteppedClock clock;
  LockWait wait({}, &clock);
  int tries = 0;
  const LockTry result = retryLock(wait, [&] {
    return ++tries % 2 == 1 ? LockTry::kBusy : LockTry::kAgain;
  });
  EXPECT_EQ(result, LockTry::kBusy);
  EXPECT_EQ(clock.passed(), seconds(30));
}

TEST(StayedLocked, NamesTheHolderAndTheLimit) {
  EXPECT_EQ(stayedLocked("another save"),
            "the file stayed locked by another save for 30 seconds");
  EXPECT_EQ(stayedLocked("a save"),
            "the file stayed locked by a save for 30 seconds");
}

}  // namespace
}  // namespace voruvezirud
