// The whole-file lock as two runs see it, and which file a name or an open
// handle leads to.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "held_lock.h"
#include "temp_folder.h"
#include "under_wine.h"

namespace voruvezirud {
namespace {

TEST(FileLock, ReadersShareWritersDoNot) {
  struct Case {
    LockKind held;
    LockKind asked;
    LockTry result;
  };
  const Case cases[] = {
      {LockKind::kShared, LockKind::kShared, LockTry::kTaken},
      {LockKind::kShared, LockKind::kExclusive, LockTry::kBusy},
      {LockKind::kExclusive, LockKind::kShared, LockTry::kBusy},
      {LockKind::kExclusive, LockKind::kExclusive, LockTry::kBusy},
  };
  TempFolder folder("file-lock");
  const std::string path = folder / "etohdsmv.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << static_cast<int>(c.held)
                                    << ", asked " << static_cast<int>(c.asked));
    HeldLock other(path, c.held);
    ASSERT_TRUE(other.held());
    OpenFile mine(path);
    ASSERT_TRUE(mine.valid());
    SystemErrorCode error = 0;
    EXPECT_EQ(tryLockWhole(mine.handle(), c.asked, error), c.result);
    if (c.result == LockTry::kTaken) unlockWhole(mine.handle());
  }
}

TEST(FileLock, UnlockLetsTheOtherRunIn) {
  TempFolder folder("file-lock");
  const std::string path = folder / "etohdsmv.txt";
  OpenFile mine(path);
  SystemErrorCode error = 0;
  ASSERT_EQ(tryLockWhole(mine.handle(), LockKind::kExclusive, error),
            LockTry::kTaken);
  // Kept open: on POSIX closing any of the process's handles of the file
  // would let go of its record locks too.
  HeldLock barred(path, LockKind::kShared);
  EXPECT_FALSE(barred.held());
  unlockWhole(mine.handle());
  HeldLock after(path, LockKind::kExclusive);
  EXPECT_TRUE(after.held());
}

TEST(FileLock, SizeIsTheFilesNow) {
  TempFolder folder("file-lock");
  const std::string path = folder / "etohdsmv.txt";
  HeldLock other(path, LockKind::kExclusive);
  OpenFile mine(path);
  unsigned long long size = 1;
  ASSERT_TRUE(fileSize(mine.handle(), size));
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(other.append("a report\n"));
  ASSERT_TRUE(fileSize(mine.handle(), size));
  EXPECT_EQ(size, 9u);
}

// A file moved away or removed while a run waits has left its name; what
// then stands at the name is another file.
TEST(FileIdentity, NameLeadsToTheOpenFileUntilItLeaves) {
  TempFolder folder("file-lock");
  const std::string path = folder / "etohdsmv.txt";
  const std::string moved = folder / "etohdsmv-2026-11.txt";
  OpenFile first(path);
  ASSERT_TRUE(first.valid());
  EXPECT_TRUE(nameLeadsTo(path, first.handle()));
  FileIdentity byName;
  FileIdentity byHandle;
  ASSERT_TRUE(identityAt(path, byName));
  ASSERT_TRUE(identityOf(first.handle(), byHandle));
  EXPECT_TRUE(byName == byHandle);

  std::filesystem::rename(path, moved);
  EXPECT_FALSE(nameLeadsTo(path, first.handle()));
  EXPECT_FALSE(identityAt(path, byName));
  // Wine gives a handle whose file was renamed the volume serial 0, where
  // Windows keeps it: the identities then differ.
  if (!underWine()) {
    EXPECT_TRUE(nameLeadsTo(moved, first.handle()));
  }

  OpenFile second(path);
  ASSERT_TRUE(second.valid());
  EXPECT_FALSE(nameLeadsTo(path, first.handle()));
  EXPECT_FALSE(isSameOpenFile(first.handle(), second.handle()));
  OpenFile again(moved);
  if (!underWine()) {
    EXPECT_TRUE(isSameOpenFile(first.handle(), again.handle()));
  }
}

}  // namespace
}  // namespace voruvezirud
