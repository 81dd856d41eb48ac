// The set of digests that the FHIR formats keep of clients and reports: each
// one inserted is found again, through every doubling of its table, and no
// other is.
#include "export/base/digest_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/sha256.h"

namespace voruvezirud {
namespace {

ReportDigest digestOf(int n) { return sha256("client " + std::to_string(n)); }

TEST(DigestSet, FindsEachDigestAgainThroughEveryGrowth) {
  // The table starts with 1024 slots and doubles past three quarters full:
  // 1600 digests make it grow twice.
  constexpr int kDigests = 1600;
  DigestSet set;
  for (int n = 0; n < kDigests; ++n) {
    ASSERT_FALSE(set.contains(digestOf(n))) << n;
    set.insert(digestOf(n));
    set.insert(digestOf(n));
    ASSERT_TRUE(set.contains(digestOf(n))) << n;
  }
  for (int n = 0; n < kDigests; ++n) {
    EXPECT_TRUE(set.contains(digestOf(n))) << n;
  }
  for (int n = kDigests; n < 2 * kDigests; ++n) {
    EXPECT_FALSE(set.contains(digestOf(n))) << n;
  }
}

TEST(DigestSet, TheDigestOfZerosIsOneToo) {
  // Its key is the one that marks an empty slot.
  DigestSet set;
  const ReportDigest zeros{};
  EXPECT_FALSE(set.contains(zeros));
  set.insert(digestOf(1));
  EXPECT_FALSE(set.contains(zeros));
  set.insert(zeros);
  EXPECT_TRUE(set.contains(zeros));
  EXPECT_TRUE(set.contains(digestOf(1)));
}

}  // namespace
}  // namespace voruvezirud
