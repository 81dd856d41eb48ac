// What the tests of the units that open the report file under a lock share:
// the file in a folder of the test's own, written and read whole, and the
// waits for another save's lock run on a stepped clock, with the other
// save's moves at their moments.
#ifndef VORUVEZIRUD_TESTS_REPORT_FILE_FIXTURE_H_
#define VORUVEZIRUD_TESTS_REPORT_FILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "held_lock.h"
#include "stepped_clock.h"
#include "temp_folder.h"

namespace voruvezirud {

inline std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void appendTo(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Something that happens at a moment of the wait.
struct Event {
  LockWaitClock::Duration at;
  std::function<void()> act;
};

// The moves of another save that holds the lock: it appends each of
// `lines` at its moment in `appends`, then lets go at `letGo` (0 for never).
inline std::vector<Event> otherSave(
    HeldLock& save, const std::vector<LockWaitClock::Duration>& appends,
    const std::vector<std::string>& lines, LockWaitClock::Duration letGo) {
  std::vector<Event> events;
  for (std::size_t i = 0; i < appends.size(); ++i) {
    events.push_back({appends[i], [&save, line = lines[i]] {
                        ASSERT_TRUE(save.append(line));
                      }});
  }
  if (letGo.count() != 0) events.push_back({letGo, [&save] { save.letGo(); }});
  return events;
}

class ReportFileTest : public ::testing::Test {
 protected:
  explicit ReportFileTest(const std::string& folder) : folder_(folder) {}

  // Runs the unit's `open` on a clock that does each of `events` once the
  // wait has passed its moment; the time passed is then in passed_.
  template <typename Open>
  auto onClock(std::vector<Event> events, Open open) {
    std::size_t next = 0;
    SteppedClock clock([&](LockWaitClock::Duration passed) {
      while (next < events.size() && passed >= events[next].at) {
        events[next++].act();
      }
    });
    UsingClock using_(clock);
    auto outcome = open();
    passed_ = clock.passed();
    return outcome;
  }

  TempFolder folder_;
  std::string path_ = folder_ / "etohdsmv.txt";
  // The notices that the unit gave of a wait.
  int notices_ = 0;
  LockWaitClock::Duration passed_{0};
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_REPORT_FILE_FIXTURE_H_
