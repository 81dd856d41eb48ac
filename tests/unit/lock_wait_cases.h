// The waits for another save's lock that every unit taking the report
// file's lock meets alike: the other save appends at its moments and lets go
// at another, or never. The wait goes on for as long as the file keeps
// changing and ends once the lock is let go, or 30 seconds after the file
// last changed. The lock wait's test meets them as sizes seen, the append's
// and the input file's as a save that holds the lock.
#ifndef VORUVEZIRUD_TESTS_LOCK_WAIT_CASES_H_
#define VORUVEZIRUD_TESTS_LOCK_WAIT_CASES_H_

#include <chrono>
#include <vector>

#include "platform/lock_wait.h"

namespace voruvezirud {

struct LockWaitCase {
  const char* name;
  // The other save appends a line at each of these moments of the wait,
  std::vector<LockWaitClock::Duration> appends;
  // and lets go then; 0 for never.
  LockWaitClock::Duration letGo;
  // Whether the lock is taken in the end, and when the wait ends: at least
  // atLeast and before below.
  bool taken;
  LockWaitClock::Duration atLeast;
  LockWaitClock::Duration below;
};

inline const LockWaitCase kLockWaitCases[] = {
    {"let go after a second",
     {},
     std::chrono::seconds(1),
     true,
     std::chrono::seconds(1),
     std::chrono::milliseconds(1100)},
    {"a save ends, then the lock is let go",
     {std::chrono::milliseconds(500)},
     std::chrono::seconds(1),
     true,
     std::chrono::seconds(1),
     std::chrono::milliseconds(1100)},
    {"saves ahead keep it moving past the limit",
     {std::chrono::seconds(9), std::chrono::seconds(18),
      std::chrono::seconds(27)},
     std::chrono::seconds(36),
     true,
     std::chrono::seconds(36),
     std::chrono::milliseconds(36100)},
    {"one save keeps it moving past the limit",
     {std::chrono::seconds(20)},
     std::chrono::seconds(36),
     true,
     std::chrono::seconds(36),
     std::chrono::milliseconds(36100)},
    {"unchanged for 30 seconds",
     {},
     std::chrono::seconds(0),
     false,
     std::chrono::seconds(30),
     std::chrono::milliseconds(30001)},
    {"moving, then unchanged for 30 seconds",
     {std::chrono::seconds(9)},
     std::chrono::seconds(0),
     false,
     std::chrono::seconds(39),
     std::chrono::milliseconds(39100)},
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_LOCK_WAIT_CASES_H_
