/*
 * Writes bytes through a fixed buffer to a file handle, and lands a file by flushing a new one and
 * renaming it over the name. SystemFileBuffer keeps the first failed write's reason, which
 * commit() reads after its last flush, so a failure in an earlier write still stops the rename. An
 * empty newPath_ marks a file written in place, with nothing to rename or remove. OutputBatch
 * takes over the new files that OutputFile makes and puts off their renames to its own commit().
 */
#include "platform/output_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/output_file-platform.h"

namespace voruvezirud {

SystemFileBuffer::SystemFileBuffer(FileHandle handle)
    : handle_(handle), buffer_(kOutputBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool SystemFileBuffer::writeOut(const char* data, std::size_t size) {
  if (!error_.empty()) return false;
  std::size_t done = 0;
  while (done < size) {
    std::size_t written = 0;
    if (!writeSome(handle_, data + done,
                   std::min(size - done, kOutputBufferSize), &written,
                   &error_)) {
      return false;
    }
    done += written;
  }
  return true;
}

SystemFileBuffer::int_type SystemFileBuffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize SystemFileBuffer::xsputn(const char* data,
                                         std::streamsize size) {
  const auto length = static_cast<std::size_t>(size);
  // Held bytes go out first to keep the order. With 60 KiB held of 64, a piece of 10 KiB causes a
  // flush and is then copied into the emptied buffer.
  if (length > static_cast<std::size_t>(epptr() - pptr())) {
    if (sync() != 0) return 0;
    // A piece as large as the buffer goes out without a copy.
    if (length >= buffer_.size()) return writeOut(data, length) ? size : 0;
  }
  std::memcpy(pptr(), data, length);
  pbump(static_cast<int>(length));
  return size;
}

int SystemFileBuffer::sync() {
  const auto held = static_cast<std::size_t>(pptr() - pbase());
  // Resetting the pointers leaves the bytes in buffer_, so they can still be written below; after
  // a failed write nothing is held to be tried again.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return held == 0 || writeOut(buffer_.data(), held) ? 0 : -1;
}

OutputFile::OutputFile(std::string path, std::string newPath, FileHandle handle)
    : path_(std::move(path)),
      newPath_(std::move(newPath)),
      handle_(handle),
      buffer_(handle),
      stream_(&buffer_) {}

OutputFile::~OutputFile() {
  if (!done_) discard();
}

bool OutputFile::commit(std::string* err) {
  done_ = true;
  stream_.flush();
  std::string error = buffer_.error();
  if (error.empty()) flushToDisk(&error);
  close(&error);
  if (!newPath_.empty()) {
    // Held until removal_ is released, so that no end request acts on the new file's name between
    // its rename or removal and that release.
    EndRequestsHeld held;
    if (error.empty()) replaceName(&error);
    if (!error.empty()) removeNewFile();
    removal_.reset();
  }
  if (error.empty()) return true;
  *err = error;
  return false;
}

void OutputFile::discard() {
  done_ = true;
  std::string ignored;
  close(&ignored);
  if (newPath_.empty()) return;
  EndRequestsHeld held;
  removeNewFile();
  removal_.reset();
}

OutputBatch::OutputBatch(std::string folder) : folder_(std::move(folder)) {}

OutputBatch::~OutputBatch() { discard(); }

bool OutputBatch::add(const std::string& path, const std::string& bytes,
                      const std::string& notice, std::string* err) {
  const std::unique_ptr<OutputFile> file =
      OutputFile::create(path, notice, err);
  if (!file) return false;
  file->stream().write(bytes.data(),
                       static_cast<std::streamsize>(bytes.size()));
  // Nothing to rename: written in place, it is done.
  if (file->newPath_.empty()) return file->commit(err);
  // The batch answers for the new file from here: with done_ set, the destructor of file does not
  // discard it before commit() can rename it.
  file->done_ = true;
  file->stream_.flush();
  std::string error = file->buffer_.error();
  if (error.empty()) file->readyForBatch(&error);
  file->close(&error);
  EndRequestsHeld held;
  if (!error.empty()) {
    file->removeNewFile();
    file->removal_.reset();
    *err = error;
    return false;
  }
  pending_.push_back({file->path_, file->newPath_, std::move(file->removal_)});
  return true;
}

bool OutputBatch::commit(std::string* failedPath, std::string* err) {
  if (pending_.empty()) return true;
  if (!flushFolderFiles(folder_, err)) {
    *failedPath = folder_;
    discard();
    return false;
  }
  // All or none of the renames before an end request takes effect: they
  // are quick, and the files are already on the disk.
  EndRequestsHeld held;
  bool renamed = true;
  // After a failed rename the loop goes on only to remove: if the second of three files fails, the
  // first stays renamed and the new files of the second and third are removed.
  for (Pending& file : pending_) {
    if (renamed && !renameOver(file.newPath, file.path, err)) {
      renamed = false;
      *failedPath = file.path;
    }
    if (!renamed) removeFile(file.newPath);
    file.removal.reset();
  }
  pending_.clear();
  // Reached after a failed rename too, for the renames that came before it.
  syncFolder(folder_);
  return renamed;
}

void OutputBatch::discard() {
  EndRequestsHeld held;
  for (Pending& file : pending_) {
    removeFile(file.newPath);
    file.removal.reset();
  }
  pending_.clear();
}

}  // namespace voruvezirud
