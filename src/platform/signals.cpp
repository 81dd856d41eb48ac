#include "platform/signals.h"

#include <cstdlib>
#include <utility>

#include "platform/signals-platform.h"

namespace voruvezirud {

Removal gRemovals[kMaxRemovedOnEnd] = {};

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
