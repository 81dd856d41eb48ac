// The file lock on Windows: LockFileEx's byte-range locks, which bar even
// reading the bytes that another program holds exclusively.
#include "platform/file_lock.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {

namespace {

// kWholeFile as LockFileEx takes it: a length of 0 there locks nothing, so
// "to the end of any length" is the largest length it takes.
constexpr DWORD kLow = MAXDWORD;
constexpr DWORD kHigh = MAXDWORD;
static_assert(kWholeFile.start == 0 && kWholeFile.length == 0,
              "the whole file is locked from its first byte");

}  // namespace

LockTry tryLockWhole(FileHandle file, LockKind kind, SystemErrorCode& error) {
  OVERLAPPED whole{};
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY |
      (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(static_cast<HANDLE>(file), flags, 0, kLow, kHigh, &whole)) {
    return LockTry::kTaken;
  }
  error = GetLastError();
  return error == ERROR_LOCK_VIOLATION ? LockTry::kBusy : LockTry::kFailed;
}

void unlockWhole(FileHandle file) {
  OVERLAPPED whole{};
  UnlockFileEx(static_cast<HANDLE>(file), 0, kLow, kHigh, &whole);
}

bool fileSize(FileHandle file, unsigned long long& size) {
  LARGE_INTEGER now{};
  if (!GetFileSizeEx(static_cast<HANDLE>(file), &now)) return false;
  size = static_cast<unsigned long long>(now.QuadPart);
  return true;
}

bool identityOf(FileHandle file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(static_cast<HANDLE>(file), &info)) {
    return false;
  }
  identity = {info.dwVolumeSerialNumber,
              (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                  info.nFileIndexLow};
  return true;
}

bool identityAt(const std::string& path, FileIdentity& identity) {
  HANDLE named =
      CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool known = identityOf(named, identity);
  CloseHandle(named);
  return known;
}

// A device cannot move.
bool nameLeadsTo(const std::string& path, FileHandle file) {
  if (GetFileType(static_cast<HANDLE>(file)) != FILE_TYPE_DISK) return true;
  FileIdentity named;
  FileIdentity open;
  return identityAt(path, named) && identityOf(file, open) && named == open;
}

}  // namespace voruvezirud
