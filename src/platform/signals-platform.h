// What the platform's side of signals.cpp (signals-posix.cpp or
// signals-win32.cpp) shares with it: the table of files that an end request
// removes.
#ifndef VORUVEZIRUD_PLATFORM_SIGNALS_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_SIGNALS_PLATFORM_H_

#include <csignal>
#include <cstddef>

#include "platform/signals.h"

namespace voruvezirud {

// The files that an end request removes. A slot is filled before it is
// marked used and emptied by marking it unused, both while end requests are
// held, so the handler never sees half a slot. The table is replaced by a
// larger copy, also while they are held, when every slot is used.
struct Removal {
  volatile std::sig_atomic_t used;
  const char* path;
  const char* notice;
  std::size_t noticeLength;
};
extern Removal* volatile gRemovals;
extern volatile std::size_t gRemovalSlots;

// Removes each file of the table and writes its notice, with only calls that
// are safe in a signal handler, the notice as one write.
void removeNamedFiles();

// Makes end requests remove the table's files before they end the run; set
// once, at the first file to remove.
void catchEndRequests();

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SIGNALS_PLATFORM_H_
