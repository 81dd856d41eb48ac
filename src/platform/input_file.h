// The report file opened for reading only, shared with the questionnaire's
// writers. Its length is taken under a shared lock, so that a report being
// appended at that moment is either wholly counted or not at all, and the
// lock is let go at once: saves only ever add at the end, so the bytes up
// to that length stay as they are while they are read, and no save waits
// for an export.
#ifndef VORUVEZIRUD_PLATFORM_INPUT_FILE_H_
#define VORUVEZIRUD_PLATFORM_INPUT_FILE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/byte_source.h"
#include "platform/file_lock.h"

namespace voruvezirud {

class InputFile : public ByteSource {
 public:
  // Opens the file and notes its length under a shared lock, or "-" standard
  // input without a lock. When a save holds the lock, onWait is called once
  // and the open waits for at most kLockWaitLimit. A named FIFO, socket or
  // device is refused at once, never waited on. nullptr with the reason
  // when it cannot.
  static std::unique_ptr<InputFile> open(const std::string& path,
                                         std::string* err,
                                         const std::function<void()>& onWait);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t read(char* data, std::size_t size) override;
  // Starts the reading again at the file's first byte, up to the same
  // length (not for standard input); false with the system's reason.
  bool rewind(std::string* err);
  // Whether the path names this very file (by another name too), so that it
  // is never overwritten as the output.
  bool isSameFile(const std::string& path) const;
  // Whether standard output writes to this very file ("> FILE" or
  // ">> FILE" in a shell), so that it is never written there either.
  bool isStandardOutput() const;
  // Why reading stopped early, empty when it reached the end.
  const std::string& error() const { return error_; }
  // Whether the file ended before the length it had when it was opened:
  // something cut it shorter, which no save does.
  bool shrunk() const { return shrunk_; }
  // The length noted at the open, and how far the reading got.
  std::uint64_t length() const { return length_; }
  std::uint64_t readSoFar() const { return done_; }

 private:
  InputFile() = default;
  static std::string lockedTooLong();
  static LockTry waitForLock(FileHandle file,
                             const std::function<LockTry()>& attempt,
                             const std::function<void()>& onWait);
  // The platform's open of the path ("-": standard input), and whether the
  // file takes the shared lock; false with the reason when it cannot.
  bool openHere(const std::string& path, bool& lockable, std::string* err);
  // One read of the platform's, up to size bytes.
  std::size_t readSome(char* data, std::size_t size);
  // The platform's seek to the file's first byte.
  bool seekToStart(std::string* err);
  FileHandle handle_{};
  bool owned_ = false;
  std::string error_;
  // Standard input and pipes are read to their end.
  std::uint64_t length_ = UINT64_MAX;
  std::uint64_t done_ = 0;
  bool shrunk_ = false;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_INPUT_FILE_H_
