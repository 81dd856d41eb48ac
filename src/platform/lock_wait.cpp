#include "platform/lock_wait.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/signals.h"

namespace voruvezirud {

namespace {

class SystemClock : public LockWaitClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleepFor(Duration duration) override {
    std::this_thread::sleep_for(duration);
  }
};

LockWaitClock* gClock = nullptr;

LockWaitClock& clockOrDefault(LockWaitClock* clock) {
  if (clock != nullptr) return *clock;
  return gClock != nullptr ? *gClock : systemLockWaitClock();
}

}  // namespace

LockWaitClock& systemLockWaitClock() {
  static SystemClock clock;
  return clock;
}

void setLockWaitClock(LockWaitClock* clock) { gClock = clock; }

LockWait::LockWait(std::function<void()> onWait, LockWaitClock* clock,
                   std::chrono::seconds limit)
    : onWait_(std::move(onWait)),
      clock_(clockOrDefault(clock)),
      limit_(limit),
      deadline_(clock_.now() + limit) {}

bool LockWait::expired() const { return clock_.now() >= deadline_; }

void LockWait::sawSize(unsigned long long size) {
  if (sized_ && size != size_) deadline_ = clock_.now() + limit_;
  size_ = size;
  sized_ = true;
}

bool LockWait::pause(EndRequestsHeld* held) {
  if (!announced_) {
    announced_ = true;
    if (onWait_) onWait_();
  }
  const LockWaitClock::TimePoint now = clock_.now();
  if (now >= deadline_) return false;
  if (held != nullptr) held->letGo();
  clock_.sleepFor(std::min<Duration>(interval_, deadline_ - now));
  if (held != nullptr) held->hold();
  interval_ = std::min<Duration>(2 * interval_, std::chrono::milliseconds(100));
  return true;
}

}  // namespace voruvezirud
