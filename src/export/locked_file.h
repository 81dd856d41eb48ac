// The report file opened for reading only, shared with the questionnaire's
// writers, under a shared lock so that a report being appended at that
// moment is either wholly seen or not at all.
#ifndef VORUVEZIRUD_EXPORT_LOCKED_FILE_H_
#define VORUVEZIRUD_EXPORT_LOCKED_FILE_H_

#include <memory>
#include <string>

#include "report_reader.h"

namespace voruvezirud {

class InputFile : public ByteSource {
 public:
  // Opens the file and waits for its shared lock, or for "-" standard input
  // without a lock. nullptr with the system's reason when it cannot.
  static std::unique_ptr<InputFile> open(const std::string& path,
                                         std::string& reason);
  // Releases the lock and closes the file.
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::size_t read(char* data, std::size_t size) override;
  // Whether the path names this very file (by another name too), so that it
  // is never overwritten as the output.
  bool isSameFile(const std::string& path) const;
  // Whether standard output writes to this very file ("> FILE" or
  // ">> FILE" in a shell), so that it is never written there either.
  bool isStandardOutput() const;
  // Why reading stopped early, empty when it reached the end.
  const std::string& error() const { return error_; }

 private:
  InputFile() = default;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  bool owned_ = false;
  std::string error_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_LOCKED_FILE_H_
