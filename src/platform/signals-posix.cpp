// End requests on POSIX: SIGINT, SIGTERM, SIGHUP and SIGQUIT.
#include <unistd.h>

#include <csignal>

#include "platform/signals-platform.h"

namespace voruvezirud {
namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

void removeNamedFiles() {
  Removal* const table = gRemovals;
  for (std::size_t i = 0; i < gRemovalSlots; ++i) {
    const Removal& removal = table[i];
    if (!removal.used) continue;
    (void)::unlink(removal.path);
    (void)!::write(STDERR_FILENO, removal.notice, removal.noticeLength);
  }
}

namespace {

// Ends the run as the signal would have: its default action is taken once
// the handler returns and the signal is no longer blocked.
void removeThenEnd(int number) {
  removeNamedFiles();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(number, &byDefault, nullptr);
  raise(number);
}

}  // namespace

// A signal that the run was started with ignored (a background job's SIGINT,
// nohup's SIGHUP) stays ignored.
void catchEndRequests() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction action {};
  action.sa_handler = removeThenEnd;
  sigemptyset(&action.sa_mask);
  for (int number : kEndSignals) sigaddset(&action.sa_mask, number);
  for (int number : kEndSignals) {
    struct sigaction previous {};
    if (sigaction(number, nullptr, &previous) == 0 &&
        previous.sa_handler != SIG_IGN) {
      sigaction(number, &action, nullptr);
    }
  }
}

void setUpSignals() {
  // A reader that leaves the console early must not stop the report from
  // being saved.
  std::signal(SIGPIPE, SIG_IGN);
  // Past the size limit a write fails with EFBIG, and the save is cut back.
  std::signal(SIGXFSZ, SIG_IGN);
}

void EndRequestsHeld::hold() {
  if (held_) return;
  sigset_t endRequests;
  sigemptyset(&endRequests);
  for (int number : kEndSignals) sigaddset(&endRequests, number);
  sigprocmask(SIG_BLOCK, &endRequests, &previous_);
  held_ = true;
}

void EndRequestsHeld::letGo() {
  if (!held_) return;
  held_ = false;
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace voruvezirud
