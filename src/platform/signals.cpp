#include "platform/signals.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/signals-platform.h"

namespace voruvezirud {
namespace {

// Enough for the files of a single save; a split export grows it.
constexpr std::size_t kFirstSlots = 8;

Removal gFirstTable[kFirstSlots] = {};

// Where the search for a free slot starts: a split export fills thousands
// in turn, and a search from the start each time would grow as their square.
std::size_t gNextFree = 0;

// A slot that no file uses, the table doubled when there is none. Called
// while end requests are held: the handler sees the old table whole until
// the new one, filled, takes its place, and the old one is freed only then.
std::size_t freeSlot() {
  const std::size_t slots = gRemovalSlots;
  Removal* const table = gRemovals;
  for (std::size_t n = 0; n < slots; ++n) {
    const std::size_t i = (gNextFree + n) % slots;
    if (!table[i].used) return i;
  }
  Removal* const larger = new Removal[slots * 2]();
  std::copy(table, table + slots, larger);
  gRemovals = larger;
  gRemovalSlots = slots * 2;
  if (table != gFirstTable) delete[] table;
  return slots;
}

}  // namespace

Removal* volatile gRemovals = gFirstTable;
volatile std::size_t gRemovalSlots = kFirstSlots;

EndRequestsHeld::EndRequestsHeld() { hold(); }

EndRequestsHeld::~EndRequestsHeld() { letGo(); }

RemovedOnEnd::RemovedOnEnd(std::string path, std::string notice)
    : path_(std::move(path)), notice_(std::move(notice)) {
  slot_ = freeSlot();
  gNextFree = slot_ + 1;
  catchEndRequests();
  Removal& removal = gRemovals[slot_];
  removal.path = path_.c_str();
  removal.notice = notice_.data();
  removal.noticeLength = notice_.size();
  removal.used = 1;
}

RemovedOnEnd::~RemovedOnEnd() { forget(); }

void RemovedOnEnd::forget() {
  if (slot_ == kNoSlot) return;
  gRemovals[slot_].used = 0;
  slot_ = kNoSlot;
}

}  // namespace voruvezirud
