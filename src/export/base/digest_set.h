// A set of report and client digests that stays small for files of any
// size.
#ifndef VORUVEZIRUD_EXPORT_DIGEST_SET_H_
#define VORUVEZIRUD_EXPORT_DIGEST_SET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "report/report_reader.h"

namespace voruvezirud {

// The digests seen so far, as their first 16 bytes (as many as an entry's
// UUID holds): 16 bytes a slot, in a table kept between 3/8 and 3/4 full,
// so 22 to 43 bytes a digest (64 for a moment while the table doubles).
class DigestSet {
 public:
  bool contains(const ReportDigest& digest) const {
    const Key key = keyOf(digest);
    if (same(key, kEmpty)) return hasZero_;
    return same(slots_[slotOf(key)], key);
  }

  void insert(const ReportDigest& digest) {
    const Key key = keyOf(digest);
    if (same(key, kEmpty)) {
      hasZero_ = true;
      return;
    }
    Key& slot = slots_[slotOf(key)];
    if (same(slot, key)) return;
    slot = key;
    if (++size_ * 4 > slots_.size() * 3) grow();
  }

 private:
  using Key = std::array<std::uint64_t, 2>;
  static constexpr Key kEmpty{};

  // Two words compared in place: std::array's == calls memcmp, which cost
  // more than the rest of the lookup.
  static bool same(const Key& a, const Key& b) {
    return a[0] == b[0] && a[1] == b[1];
  }

  static Key keyOf(const ReportDigest& digest) {
    Key key;
    std::memcpy(key.data(), digest.data(), sizeof key);
    return key;
  }

  // Where the key is, or the empty slot where it would go. The digest's bits
  // are evenly spread, so its first word serves as the hash.
  std::size_t slotOf(const Key& key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(key[0]) & mask;
    while (!same(slots_[at], key) && !same(slots_[at], kEmpty)) {
      at = (at + 1) & mask;
    }
    return at;
  }

  void grow() {
    std::vector<Key> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Key& key : old) {
      if (!same(key, kEmpty)) slots_[slotOf(key)] = key;
    }
  }

  std::vector<Key> slots_ = std::vector<Key>(1024);
  std::size_t size_ = 0;
  bool hasZero_ = false;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_DIGEST_SET_H_
