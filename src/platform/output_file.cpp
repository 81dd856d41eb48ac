#include "platform/output_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include "platform/system_error.h"
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace voruvezirud {

namespace {

// Big enough for few writes, small enough for any console to take at once.
constexpr std::size_t kBufferSize = 64 * 1024;

#ifdef _WIN32
std::string lastError() { return systemErrorText(GetLastError()); }
#else
std::string lastError() { return std::strerror(errno); }
#endif

}  // namespace

SystemFileBuffer::SystemFileBuffer(FileHandle handle)
    : handle_(handle), buffer_(kBufferSize) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool SystemFileBuffer::writeOut(const char* data, std::size_t size) {
  if (!error_.empty()) return false;
  std::size_t done = 0;
  while (done < size) {
    const std::size_t slice = std::min(size - done, kBufferSize);
#ifdef _WIN32
    DWORD written = 0;
    if (!WriteFile(handle_, data + done, static_cast<DWORD>(slice), &written,
                   nullptr)) {
      error_ = lastError();
      return false;
    }
    // A write that takes nothing would otherwise be retried for ever.
    if (written == 0) {
      error_ = systemErrorText(ERROR_WRITE_FAULT);
      return false;
    }
#else
    const ssize_t written = ::write(handle_, data + done, slice);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error_ = lastError();
      return false;
    }
    if (written == 0) {
      error_ = std::strerror(EIO);
      return false;
    }
#endif
    done += static_cast<std::size_t>(written);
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
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return held == 0 || writeOut(buffer_.data(), held) ? 0 : -1;
}

OutputFile::OutputFile(std::string path, std::string newPath,
                       FileHandle handle)
    : path_(std::move(path)),
      newPath_(std::move(newPath)),
      handle_(handle),
      buffer_(handle),
      stream_(&buffer_) {}

OutputFile::~OutputFile() {
  if (!done_) discard();
}

#ifdef _WIN32

namespace {

// A name beside the file that no other file has yet, and an exclusive open
// makes sure of that; the run's id and the clock make a clash rare.
std::string newNameBeside(const std::string& path, unsigned attempt) {
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned long long seed =
      GetTickCount64() * 1000003ULL + GetCurrentProcessId() * 7919ULL + attempt;
  std::string name = path + ".";
  for (int i = 0; i < 6; ++i) {
    name += kLetters[seed % 62];
    seed /= 62;
  }
  return name;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::string& notice,
                                               std::string& reason) {
  // A device or a pipe at the name (NUL, CON) is written in place.
  HANDLE named =
      CreateFileA(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named != INVALID_HANDLE_VALUE) {
    if (GetFileType(named) != FILE_TYPE_DISK) {
      return std::unique_ptr<OutputFile>(new OutputFile(path, "", named));
    }
    CloseHandle(named);
  }
  EndRequestsHeld held;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string newPath = newNameBeside(path, attempt);
    // Its removal is shared, so that an end request can remove it while it
    // is open.
    HANDLE file = CreateFileA(newPath.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      reason = lastError();
      return nullptr;
    }
    std::unique_ptr<OutputFile> output(new OutputFile(path, newPath, file));
    output->removal_ = std::make_unique<RemovedOnEnd>(newPath, notice);
    return output;
  }
  reason = systemErrorText(ERROR_FILE_EXISTS);
  return nullptr;
}

void OutputFile::close(std::string& reason) {
  if (!open_) return;
  open_ = false;
  if (!CloseHandle(handle_) && reason.empty()) reason = lastError();
}

bool OutputFile::commit(std::string& reason) {
  done_ = true;
  stream_.flush();
  std::string error = buffer_.error();
  // Consoles and pipes have nothing to flush to a disk.
  if (error.empty() && !newPath_.empty() && !FlushFileBuffers(handle_)) {
    error = lastError();
  }
  close(error);
  if (!newPath_.empty()) {
    EndRequestsHeld held;
    if (error.empty() &&
        !MoveFileExA(newPath_.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = lastError();
    }
    if (!error.empty()) DeleteFileA(newPath_.c_str());
    removal_.reset();
  }
  reason = error;
  return error.empty();
}

void OutputFile::discard() {
  done_ = true;
  std::string ignored;
  close(ignored);
  if (newPath_.empty()) return;
  EndRequestsHeld held;
  DeleteFileA(newPath_.c_str());
  removal_.reset();
}

#else

namespace {

// The folder that holds the file, for syncing the rename to the disk.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file at the name keeps its permissions, owner and group in the file that
// replaces it, as far as the user may set them: only root may give a file to
// another owner, anyone a group of their own. A new name keeps the 0600 that
// the new file was made with.
void takeOverPermissions(int fd, const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) {
    return;
  }
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  (void)::fchmod(fd, existing.st_mode & 07777);
}

// The rename reaches the disk with the folder's entries.
void syncFolder(const std::string& path) {
  const int fd =
      ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::string& notice,
                                               std::string& reason) {
  std::string target = path;
  struct stat named {};
  if (::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)) {
    // A link that leads nowhere is refused, not replaced by a file.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      reason = lastError();
      return nullptr;
    }
    target = resolved;
    std::free(resolved);
  }
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      reason = std::strerror(EISDIR);
      return nullptr;
    }
    // A device or a pipe is written in place.
    if (!S_ISREG(existing.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) {
        reason = lastError();
        return nullptr;
      }
      return std::unique_ptr<OutputFile>(new OutputFile(target, "", fd));
    }
  }
  EndRequestsHeld held;
  std::string newPath = target + ".XXXXXX";
  const int fd = ::mkostemp(&newPath[0], O_CLOEXEC);
  if (fd < 0) {
    reason = lastError();
    return nullptr;
  }
  // Made 0600, less whatever the umask takes; the owner keeps both.
  (void)::fchmod(fd, 0600);
  std::unique_ptr<OutputFile> output(new OutputFile(target, newPath, fd));
  output->removal_ = std::make_unique<RemovedOnEnd>(newPath, notice);
  return output;
}

void OutputFile::close(std::string& reason) {
  if (!open_) return;
  open_ = false;
  // A file on a network share may tell of a failed write only here.
  if (::close(handle_) != 0 && reason.empty()) reason = lastError();
}

bool OutputFile::commit(std::string& reason) {
  done_ = true;
  stream_.flush();
  std::string error = buffer_.error();
  if (!newPath_.empty() && error.empty()) takeOverPermissions(handle_, path_);
  // Devices and pipes cannot be synchronised; for them a completed write is
  // all there is.
  if (error.empty() && ::fsync(handle_) != 0 &&
      (!newPath_.empty() || (errno != EINVAL && errno != EROFS))) {
    error = lastError();
  }
  close(error);
  if (!newPath_.empty()) {
    EndRequestsHeld held;
    if (error.empty() && ::rename(newPath_.c_str(), path_.c_str()) != 0) {
      error = lastError();
    }
    if (error.empty()) {
      syncFolder(path_);
    } else {
      (void)::unlink(newPath_.c_str());
    }
    removal_.reset();
  }
  reason = error;
  return error.empty();
}

void OutputFile::discard() {
  done_ = true;
  std::string ignored;
  close(ignored);
  if (newPath_.empty()) return;
  EndRequestsHeld held;
  (void)::unlink(newPath_.c_str());
  removal_.reset();
}

#endif

}  // namespace voruvezirud
