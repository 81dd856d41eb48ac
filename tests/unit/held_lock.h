// Another run's lock on a whole file, held from inside the test: on POSIX an
// open file description's lock, which bars the programs' record locks even
// in the same process; on Windows a lock on a handle of its own, which bars
// every other handle's.
#ifndef VORUVEZIRUD_TESTS_HELD_LOCK_H_
#define VORUVEZIRUD_TESTS_HELD_LOCK_H_

#include <string>

#include "platform/file_lock.h"

namespace voruvezirud {

// The file opened as the runs open it (on Windows sharing reading, writing
// and removal), or an invalid handle; closed with the object.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool valid() const;
  FileHandle handle() const { return handle_; }
  void close();

 private:
  FileHandle handle_;
};

class HeldLock {
 public:
  // Opens the file, creating it when missing, and tries the lock once.
  HeldLock(const std::string& path, LockKind kind);
  ~HeldLock() { letGo(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool held() const { return held_; }
  // Appends at the end of the file, as the saves ahead do while they hold
  // the lock; false when it could not.
  bool append(const std::string& bytes);
  // Lets go of the lock and closes the file, as a run that ends does.
  void letGo();

 private:
  OpenFile file_;
  bool held_ = false;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_TESTS_HELD_LOCK_H_
