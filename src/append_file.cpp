#include "append_file.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#endif

namespace voruvezirud {

#ifdef _WIN32

namespace {

constexpr std::size_t kChunk = 64 * 1024;

std::string describe(DWORD code) {
  char buffer[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, buffer, sizeof buffer, nullptr);
  std::string reason(buffer, length);
  // The system's messages end in a full stop and a line break.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(code);
  return reason;
}

bool writeAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done,
                   static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      return false;
    }
    // A write that takes nothing would otherwise be retried for ever.
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

// Text mode would turn each line break into CR LF, but writing through the
// system call bypasses it, so the bytes carry CR LF themselves. They are
// converted a chunk at a time, so that a huge report is not copied whole.
bool writeText(HANDLE file, const std::vector<std::string_view>& pieces) {
  std::string chunk;
  chunk.reserve(2 * kChunk);
  for (std::string_view piece : pieces) {
    for (char c : piece) {
      if (c == '\n') chunk += '\r';
      chunk += c;
      if (chunk.size() >= kChunk) {
        if (!writeAll(file, chunk)) return false;
        chunk.clear();
      }
    }
  }
  return writeAll(file, chunk);
}

}  // namespace

SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {false, describe(GetLastError())};

  OVERLAPPED whole{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                  &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return {false, describe(error)};
  }

  DWORD error = ERROR_SUCCESS;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) ||
      !SetFilePointerEx(file, size, nullptr, FILE_BEGIN) ||
      !writeText(file, pieces) || !FlushFileBuffers(file)) {
    error = GetLastError();
    // Cut off whatever part of the text got in.
    if (SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) SetEndOfFile(file);
  }
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) return {false, describe(error)};
  return {true, {}};
}

#else

namespace {

SaveOutcome failure(int error) { return {false, std::strerror(error)}; }

// Writes the pieces where they lie, without joining them first: a report
// with huge words then costs no second copy of them.
bool writeAll(int fd, const std::vector<std::string_view>& pieces) {
  std::vector<iovec> pending;
  pending.reserve(pieces.size());
  for (std::string_view piece : pieces) {
    if (!piece.empty()) {
      pending.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
  }
  std::size_t first = 0;
  // A write may be cut short by a full disk or a size limit; the next one
  // then reports why.
  while (first < pending.size()) {
    const std::size_t batch =
        std::min<std::size_t>(pending.size() - first, IOV_MAX);
    const ssize_t written =
        ::writev(fd, &pending[first], static_cast<int>(batch));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes nothing would otherwise be retried for ever.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    // Skips what went out, resuming inside a piece that went out in part.
    auto left = static_cast<std::size_t>(written);
    while (left > 0 && left >= pending[first].iov_len) {
      left -= pending[first].iov_len;
      ++first;
    }
    if (left > 0) {
      pending[first].iov_base =
          static_cast<char*>(pending[first].iov_base) + left;
      pending[first].iov_len -= left;
    }
  }
  return true;
}

// Devices and pipes cannot be synchronised; for them a completed write is
// all there is.
bool flushToDisk(int fd) {
  return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

}  // namespace

SaveOutcome appendWhole(const std::string& path,
                        const std::vector<std::string_view>& pieces) {
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno);

  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (::fcntl(fd, F_SETLKW, &whole) == -1) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    return failure(error);
  }

  int error = 0;
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    error = errno;
  } else if (!writeAll(fd, pieces) || !flushToDisk(fd)) {
    error = errno;
    // Cut off whatever part of the text got in.
    if (S_ISREG(before.st_mode)) (void)::ftruncate(fd, before.st_size);
  }
  whole.l_type = F_UNLCK;
  (void)::fcntl(fd, F_SETLK, &whole);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return failure(error);
  return {true, {}};
}

#endif

}  // namespace voruvezirud
