#include "held_lock.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace voruvezirud {

#ifdef _WIN32

OpenFile::OpenFile(const std::string& path)
    : handle_(
          CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

OpenFile::~OpenFile() { close(); }

void OpenFile::close() {
  if (valid()) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool OpenFile::valid() const { return handle_ != INVALID_HANDLE_VALUE; }

HeldLock::HeldLock(const std::string& path, LockKind kind) : file_(path) {
  OVERLAPPED whole{};
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY |
      (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  held_ = file_.valid() &&
          LockFileEx(file_.handle(), flags, 0, MAXDWORD, MAXDWORD, &whole);
}

bool HeldLock::append(const std::string& bytes) {
  DWORD written = 0;
  return SetFilePointer(file_.handle(), 0, nullptr, FILE_END) !=
             INVALID_SET_FILE_POINTER &&
         WriteFile(file_.handle(), bytes.data(),
                   static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void HeldLock::letGo() {
  if (!held_) return;
  OVERLAPPED whole{};
  UnlockFileEx(file_.handle(), 0, MAXDWORD, MAXDWORD, &whole);
  file_.close();
  held_ = false;
}

#else

OpenFile::OpenFile(const std::string& path)
    : handle_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}

OpenFile::~OpenFile() { close(); }

void OpenFile::close() {
  if (valid()) ::close(handle_);
  handle_ = -1;
}

bool OpenFile::valid() const { return handle_ >= 0; }

namespace {

bool setDescriptionLock(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

}  // namespace

HeldLock::HeldLock(const std::string& path, LockKind kind) : file_(path) {
  held_ = file_.valid() &&
          setDescriptionLock(file_.handle(),
                             kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK);
}

bool HeldLock::append(const std::string& bytes) {
  return ::lseek(file_.handle(), 0, SEEK_END) >= 0 &&
         ::write(file_.handle(), bytes.data(), bytes.size()) ==
             static_cast<ssize_t>(bytes.size());
}

void HeldLock::letGo() {
  if (!held_) return;
  file_.close();
  held_ = false;
}

#endif

}  // namespace voruvezirud
