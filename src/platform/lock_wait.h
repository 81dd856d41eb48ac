// How long, and how often, a program tries again for a lock that a save
// holds: the questionnaire's save and the exporter wait alike.
#ifndef VORUVEZIRUD_PLATFORM_LOCK_WAIT_H_
#define VORUVEZIRUD_PLATFORM_LOCK_WAIT_H_

#include <chrono>
#include <functional>

namespace voruvezirud {

class EndRequestsHeld;

// How long a wait for a lock that stays taken, with the file unchanged,
// lasts before giving up.
constexpr std::chrono::seconds kLockWaitLimit{30};

// Paces the tries for a lock: often at first, as most saves take a moment,
// then every tenth of a second, up to kLockWaitLimit.
class LockWait {
 public:
  explicit LockWait(std::function<void()> onWait);

  bool expired() const;

  // Called with the file's size at each try. The limit is for a lock that
  // stays taken: saves that end one after another change the file, and a
  // queue of them that keeps moving may take longer than the limit as a
  // whole, so each change starts the limit anew.
  void sawSize(unsigned long long size);

  // Calls onWait at the first pause, then sleeps until the next try; false
  // when the time is up. End requests that held keeps waiting are let go
  // while it sleeps, so that a run that waits can still be stopped.
  bool pause(EndRequestsHeld* held = nullptr);

 private:
  using Clock = std::chrono::steady_clock;

  std::function<void()> onWait_;
  Clock::time_point deadline_;
  Clock::duration interval_ = std::chrono::milliseconds(5);
  bool announced_ = false;
  bool sized_ = false;
  unsigned long long size_ = 0;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_LOCK_WAIT_H_
