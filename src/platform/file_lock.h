// The whole-file lock that a save takes to append its report and an export
// takes to read the file's length, and the file identity both check: one
// protocol, so that the two always lock alike. The platform's side of it is
// in file_lock-posix.cpp or file_lock-win32.cpp.
#ifndef VORUVEZIRUD_PLATFORM_FILE_LOCK_H_
#define VORUVEZIRUD_PLATFORM_FILE_LOCK_H_

#include <functional>
#include <string>

#include "platform/file_handle.h"
#include "platform/lock_wait.h"
#include "platform/system_error.h"

namespace voruvezirud {

// Shared for a reader, exclusive for a writer.
enum class LockKind { kShared, kExclusive };

enum class LockTry {
  kTaken,
  // Another program holds it; worth trying again after a pause.
  kBusy,
  // Worth trying again at once (the lock was taken on a file that has left
  // its name meanwhile), as long as the wait is not up.
  kAgain,
  kFailed,
};

// Both kinds lock the one range, from the file's first byte to the end of
// any length it may grow to: an export's shared lock then covers every byte
// a save's exclusive lock covers, so that no report is half written while
// the export notes the file's length.
struct LockRange {
  unsigned long long start;
  // 0: to the end of the file, however long it grows.
  unsigned long long length;
};
inline constexpr LockRange kWholeFile = {0, 0};

// Tries once, without waiting, to lock kWholeFile; kBusy when another
// program holds a lock that bars this one, kFailed with the error otherwise.
LockTry tryLockWhole(FileHandle file, LockKind kind, SystemErrorCode& error);

// Lets go of the lock that tryLockWhole took.
void unlockWhole(FileHandle file);

// The file's current size; false when the system cannot tell.
bool fileSize(FileHandle file, unsigned long long& size);

// Which file an open handle or a name leads to, on its volume: two names or
// handles of the same file have the same identity.
struct FileIdentity {
  unsigned long long volume = 0;
  unsigned long long index = 0;
};
bool identityOf(FileHandle file, FileIdentity& identity);
// Whether the name leads to a file, and which.
bool identityAt(const std::string& path, FileIdentity& identity);
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// Whether two handles are open on the same file.
bool isSameOpenFile(FileHandle a, FileHandle b);

// Whether the name leads to the file that is open: a file moved or removed
// while a program waits for its lock has left the name.
bool nameLeadsTo(const std::string& path, FileHandle file);

// Tries attempt until it takes the lock or fails, pausing after each kBusy
// as `wait` paces it (the attempt tells `wait` the file's size) and trying
// at once after kAgain; kBusy once the wait is up. End requests that `held`
// keeps waiting are let go during the pauses.
LockTry retryLock(LockWait& wait, const std::function<LockTry()>& attempt,
                  EndRequestsHeld* held = nullptr);

// Why a program gave up on the lock, naming who held it ("another save",
// "a save").
std::string stayedLocked(const char* holder);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_FILE_LOCK_H_
