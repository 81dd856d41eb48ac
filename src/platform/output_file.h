// Where an export goes: a file that lands whole or not at all, or standard
// output, written through the system's own calls so that a failed write is
// told with the system's reason.
#ifndef VORUVEZIRUD_PLATFORM_OUTPUT_FILE_H_
#define VORUVEZIRUD_PLATFORM_OUTPUT_FILE_H_

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "platform/signals.h"

namespace voruvezirud {

// Writes to a file descriptor (a HANDLE on Windows) a buffer at a time,
// leaving line ends as they are. After a failed write it takes nothing
// more, and keeps the system's reason.
class SystemFileBuffer : public std::streambuf {
 public:
  explicit SystemFileBuffer(FileHandle handle);
  // The system's reason for the first failed write; empty while none failed.
  const std::string& error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool writeOut(const char* data, std::size_t size);
  FileHandle handle_;
  std::vector<char> buffer_;
  std::string error_;
};

// A file written whole or not at all. The bytes go to a new file beside the
// name, made for this run alone (O_EXCL on POSIX, CREATE_NEW on Windows),
// readable and writable by its owner alone on POSIX (on Windows with its
// folder's permissions). commit() flushes it to the disk and only then
// renames it over the name; until then whatever was at the name stays as it
// was. A failure, a discard(), the object's end without a commit, or a
// request to end the run (signals.h) removes the new file again.
//
// A name that leads to a device or a pipe (/dev/null, NUL, a FIFO) cannot
// be replaced, and is written in place. A symbolic link is followed: the file
// it leads to is replaced, and the link stays.
class OutputFile {
 public:
  // Makes the new file; nullptr with the system's reason when it cannot.
  // The notice is the line that standard error gets when a request to end
  // the run removes the new file.
  static std::unique_ptr<OutputFile> create(const std::string& path,
                                            const std::string& notice,
                                            std::string* err);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // What to write to.
  std::ostream& stream() { return stream_; }

  // Writes out what the stream holds, flushes the file to the disk, gives it
  // the permissions, owner and group of the file at the name where there is
  // one (those that the user may set; a new file stays 0600), and renames it
  // over the name. False with the system's reason when any of it, or any
  // write before, failed: the new file is then removed, and the name left
  // as it was.
  bool commit(std::string* err);

  // Removes the new file, leaving the name as it was.
  void discard();

 private:
  OutputFile(std::string path, std::string newPath, FileHandle handle);
  // Closes the file, keeping the first failure's reason.
  void close(std::string* err);
  friend class OutputBatch;
  // The platform's steps of commit() and discard(): the flush of the new
  // file (or the file written in place) to the disk, with the permissions
  // of the file it replaces; its rename over the name; its removal. In a
  // batch, readyForBatch() takes the flush's place.
  void flushToDisk(std::string* err);
  void readyForBatch(std::string* err);
  void replaceName(std::string* err);
  void removeNewFile();

  // The name to replace (a link's target), and the new file's name: empty
  // when the name is written in place.
  std::string path_;
  std::string newPath_;
  FileHandle handle_;
  bool open_ = true;
  bool done_ = false;
  SystemFileBuffer buffer_;
  std::ostream stream_;
  std::unique_ptr<RemovedOnEnd> removal_;
};

// Files that land together with one flush to the disk for all, not one each
// (git's core.fsyncMethod=batch): add() writes each whole to its new file
// beside its name, as OutputFile does, but closes it unflushed; commit()
// flushes the whole file system that holds the folder at once, then renames
// each file over its name, then syncs the folder once. No name is touched
// before the renames. A failure before them, a discard(), the batch's end
// without a commit, or a request to end the run removes every new file of
// the batch. The names all lie in the one folder.
class OutputBatch {
 public:
  explicit OutputBatch(std::string folder);
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Writes the bytes to a new file beside the path, unflushed; false with
  // the system's reason, with that file removed and the others kept. A
  // device or a pipe at the path is written and flushed in place at once.
  // The notice is the line that an end request writes for this file, which
  // may be empty.
  bool add(const std::string& path, const std::string& bytes,
           const std::string& notice, std::string* err);

  // Makes the files durable and renames them into place. False with the
  // path that failed (the folder, for the flush) and the system's reason:
  // a failed flush removes every new file and leaves every name as it was;
  // a failed rename leaves the files renamed before it in place and
  // removes the rest. An end request during the renames waits for them.
  bool commit(std::string* failedPath, std::string* err);

  // Removes every new file not yet renamed.
  void discard();

  // How many files wait for the commit.
  std::size_t pending() const { return pending_.size(); }

 private:
  struct Pending {
    std::string path;
    std::string newPath;
    std::unique_ptr<RemovedOnEnd> removal;
  };
  std::string folder_;
  std::vector<Pending> pending_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_OUTPUT_FILE_H_
