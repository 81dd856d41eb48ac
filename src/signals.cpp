#include "signals.h"

#ifdef _WIN32
#include <atomic>

#include "windows_api.h"
#else
#include <csignal>
#include <initializer_list>
#endif

namespace voruvezirud {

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
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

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
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaddset(&endRequests, number);
  }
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

}  // namespace voruvezirud
