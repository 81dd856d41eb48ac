// End requests on Windows: the console's control events, which a handler
// takes on a thread of its own.
#include <atomic>

#include "platform/messages.h"
#include "platform/signals-platform.h"
#include "platform/signals.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {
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

}  // namespace

// A file still open here was opened with its removal shared: the name goes
// at once, the file when the run ends. The handler runs on a thread of its
// own, where converting the name and allocating are safe.
void removeNamedFiles() {
  Removal* const table = gRemovals;
  for (std::size_t i = 0; i < gRemovalSlots; ++i) {
    const Removal& removal = table[i];
    if (!removal.used) continue;
    DeleteFileW(widePath(removal.path).c_str());
    writeStandardErrorText(
        std::string_view(removal.notice, removal.noticeLength));
  }
}

void catchEndRequests() {}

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

}  // namespace voruvezirud
