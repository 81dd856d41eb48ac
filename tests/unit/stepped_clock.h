// A clock for the lock waits whose time passes only as a wait sleeps, so
// that a test meets the real 30-second limit at once. At each sleep it
// hands the time passed since its start to a step of the test's, which can
// change the file or let the lock go at a given moment.
#ifndef VORUVEZIRUD_TESTS_STEPPED_CLOCK_H_
#define VORUVEZIRUD_TESTS_STEPPED_CLOCK_H_

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "platform/lock_wait.h"

namespace voruvezirud {

class SteppedClock : public LockWaitClock {
 public:
  using Step = std::function<void(Duration passed)>;

  explicit SteppedClock(Step step = {}) : step_(std::move(step)) {}

  TimePoint now() override { return start_ + passed_; }
  void sleepFor(Duration duration) override {
    sleeps_.push_back(duration);
    passed_ += duration;
    if (step_) step_(passed_);
  }

  Duration passed() const { return passed_; }
  const std::vector<Duration>& sleeps() const { return sleeps_; }

 private:
  Step step_;
  // Any start will do: only the differences count.
  TimePoint start_ = TimePoint(std::chrono::hours(1));
  Duration passed_{0};
  std::vector<Duration> sleeps_;
};

// Makes the waits that units make inside go by the clock while it lives.
class UsingClock {
 public:
  explicit UsingClock(LockWaitClock& clock) { setLockWaitClock(&clock); }
  ~UsingClock() { setLockWaitClock(nullptr); }
  UsingClock(const UsingClock&) = delete;
  UsingClock& operator=(const UsingClock&) = delete;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_STEPPED_CLOCK_H_
