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

// The time that waits for a lock go by. The programs' waits read the steady
// clock and sleep; a test's clock can let time pass only as a wait sleeps,
// so that the limit is reached without waiting it out.
class LockWaitClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  virtual ~LockWaitClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepFor(Duration duration) = 0;
};

// The steady clock and the thread's sleep.
LockWaitClock& systemLockWaitClock();

// The clock of the waits made from now on without one of their own, such as
// those inside a save or an export's open; nullptr for the system's again.
// Tests set it; the programs never do.
void setLockWaitClock(LockWaitClock* clock);

// Paces the tries for a lock: often at first, as most saves take a moment,
// then every tenth of a second, up to kLockWaitLimit.
class LockWait {
 public:
  // A null clock is the one setLockWaitClock set, else the system's. The
  // limit is kLockWaitLimit for a save's lock; other locks set their own.
  explicit LockWait(std::function<void()> onWait,
                    LockWaitClock* clock = nullptr,
                    std::chrono::seconds limit = kLockWaitLimit);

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
  using Duration = LockWaitClock::Duration;

  std::function<void()> onWait_;
  LockWaitClock& clock_;
  std::chrono::seconds limit_;
  LockWaitClock::TimePoint deadline_;
  Duration interval_ = std::chrono::milliseconds(5);
  bool announced_ = false;
  bool sized_ = false;
  unsigned long long size_ = 0;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_LOCK_WAIT_H_
