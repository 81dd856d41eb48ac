#include "platform/lock_wait.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/signals.h"

namespace voruvezirud {

LockWait::LockWait(std::function<void()> onWait)
    : onWait_(std::move(onWait)), deadline_(Clock::now() + kLockWaitLimit) {}

bool LockWait::expired() const { return Clock::now() >= deadline_; }

void LockWait::sawSize(unsigned long long size) {
  if (sized_ && size != size_) deadline_ = Clock::now() + kLockWaitLimit;
  size_ = size;
  sized_ = true;
}

bool LockWait::pause(EndRequestsHeld* held) {
  if (!announced_) {
    announced_ = true;
    if (onWait_) onWait_();
  }
  const Clock::time_point now = Clock::now();
  if (now >= deadline_) return false;
  if (held != nullptr) held->letGo();
  std::this_thread::sleep_for(
      std::min<Clock::duration>(interval_, deadline_ - now));
  if (held != nullptr) held->hold();
  interval_ =
      std::min<Clock::duration>(2 * interval_, std::chrono::milliseconds(100));
  return true;
}

}  // namespace voruvezirud
