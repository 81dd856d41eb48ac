// Keeps the signals and console events that end a run from cutting a save
// short, and keeps failed writes from ending the run at all.
#ifndef VORUVEZIRUD_PLATFORM_SIGNALS_H_
#define VORUVEZIRUD_PLATFORM_SIGNALS_H_

#include <cstddef>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace voruvezirud {

// Called once at start-up. POSIX: a write to a closed console or past the
// file-size limit comes back as an error instead of killing the run.
// Windows: Ctrl-C, Ctrl-Break, closing the window, log-off and shutdown wait
// for a save under way, then end the run with STATUS_CONTROL_C_EXIT.
void setUpSignals();

// While held, the requests to end the run wait: POSIX blocks SIGINT,
// SIGTERM, SIGHUP and SIGQUIT, and a pending one takes effect when they are
// let go; on Windows the console control handler waits. Held from the start.
class EndRequestsHeld {
 public:
  EndRequestsHeld();
  ~EndRequestsHeld();
  EndRequestsHeld(const EndRequestsHeld&) = delete;
  EndRequestsHeld& operator=(const EndRequestsHeld&) = delete;

  void hold();
  void letGo();

 private:
  bool held_ = false;
#ifndef _WIN32
  sigset_t previous_;
#endif
};

// While an instance lives, a request to end the run (the signals and console
// events above, unless they are ignored) first removes the file at the path
// and writes the notice, a whole line, to standard error; the run then ends
// as it would have. It is for a file being written that must not be left
// behind half done. Make and forget one while end requests are held, so that
// no request falls between the file's creation and its naming here. Any
// number may live at once (a split export holds each Bundle file until all
// are renamed): the table grows only while end requests are held, so the
// handler never reads it half grown. An empty path removes nothing: the
// notice alone is written.
class RemovedOnEnd {
 public:
  RemovedOnEnd(std::string path, std::string notice);
  ~RemovedOnEnd();
  RemovedOnEnd(const RemovedOnEnd&) = delete;
  RemovedOnEnd& operator=(const RemovedOnEnd&) = delete;

  // The file is the caller's again: renamed into place, say.
  void forget();

 private:
  std::string path_;
  std::string notice_;
  std::size_t slot_ = kNoSlot;
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SIGNALS_H_
