#include "platform/signals.h"

#include <csignal>
#include <cstdlib>
#include <utility>

#ifdef _WIN32
#include <atomic>

#include "platform/windows_api.h"
#else
#include <unistd.h>
#endif

namespace voruvezirud {

namespace {

// The files that an end request removes. A slot is filled before it is
// marked used and emptied by marking it unused, both while end requests are
// held, so the handler never sees half a slot.
struct Removal {
  volatile std::sig_atomic_t used;
  const char* path;
  const char* notice;
  std::size_t noticeLength;
};
Removal gRemovals[kMaxRemovedOnEnd] = {};

// Only calls that are safe in a signal handler, and the notice as one write.
void removeNamedFiles();

}  // namespace

#ifdef _WIN32

namespace {

// Taken by a save for as long as it runs, and by the control handler for
// good: once an end is asked for, no new save starts.
SRWLOCK gSaveUnderWay = SRWLOCK_INIT;
std::atomic<bool> gEndAsked{false};

// Runs on a thread of its own. Ending the run here, rather than leaving it
// to the default handler, gives it a status that never reads as success.
BOOL WINAPI endAfterSave(DWORD) {
  gEndAsked = true;
  AcquireSRWLockExclusive(&gSaveUnderWay);
  removeNamedFiles();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// A file still open here was opened with its removal shared: the name goes
// at once, the file when the run ends.
void removeNamedFiles() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  for (const Removal& removal : gRemovals) {
    if (!removal.used) continue;
    DeleteFileA(removal.path);
    DWORD written = 0;
    if (err != nullptr && err != INVALID_HANDLE_VALUE) {
      WriteFile(err, removal.notice, static_cast<DWORD>(removal.noticeLength),
                &written, nullptr);
    }
  }
}

void catchEndRequests() {}

}  // namespace

void setUpSignals() { SetConsoleCtrlHandler(endAfterSave, TRUE); }

void EndRequestsHeld::hold() {
  if (held_) return;
  AcquireSRWLockExclusive(&gSaveUnderWay);
  held_ = true;
}

void EndRequestsHeld::letGo() {
  if (!held_) return;
  held_ = false;
  ReleaseSRWLockExclusive(&gSaveUnderWay);
  // The handler that waited for the save now ends the run; going on could
  // end it first, with status 0.
  if (gEndAsked) Sleep(INFINITE);
}

#else

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void removeNamedFiles() {
  for (const Removal& removal : gRemovals) {
    if (!removal.used) continue;
    (void)::unlink(removal.path);
    (void)!::write(STDERR_FILENO, removal.notice, removal.noticeLength);
  }
}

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

// Set once, at the first file to remove. A signal that the run was started
// with ignored (a background job's SIGINT, nohup's SIGHUP) stays ignored.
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

}  // namespace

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

#endif

EndRequestsHeld::EndRequestsHeld() { hold(); }

EndRequestsHeld::~EndRequestsHeld() { letGo(); }

RemovedOnEnd::RemovedOnEnd(std::string path, std::string notice)
    : path_(std::move(path)), notice_(std::move(notice)) {
  for (int i = 0; i < kMaxRemovedOnEnd; ++i) {
    if (gRemovals[i].used) continue;
    slot_ = i;
    break;
  }
  // More files at once than the table holds is a fault of the program.
  if (slot_ < 0) std::abort();
  catchEndRequests();
  Removal& removal = gRemovals[slot_];
  removal.path = path_.c_str();
  removal.notice = notice_.data();
  removal.noticeLength = notice_.size();
  removal.used = 1;
}

RemovedOnEnd::~RemovedOnEnd() { forget(); }

void RemovedOnEnd::forget() {
  if (slot_ < 0) return;
  gRemovals[slot_].used = 0;
  slot_ = -1;
}

}  // namespace voruvezirud
