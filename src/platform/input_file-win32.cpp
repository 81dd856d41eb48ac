// The report file opened for reading on Windows, where a save's lock bars
// reading too.
#include <algorithm>

#include "platform/file_lock.h"
#include "platform/input_file.h"
#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {

bool InputFile::openHere(const std::string& path, bool& lockable,
                         std::string* err) {
  if (path == "-") {
    handle_ = GetStdHandle(STD_INPUT_HANDLE);
    return true;
  }
  // Writers may go on appending, renaming or removing it meanwhile.
  handle_ = CreateFileW(widePath(path).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    *err = systemErrorText(GetLastError());
    return false;
  }
  owned_ = true;
  // A pipe ("\\.\pipe\NAME") may never end or never write, and a device
  // ("NUL", "CON") is no report file; standard input, though, reads
  // whatever it was given.
  const DWORD type = GetFileType(handle_);
  if (type == FILE_TYPE_PIPE) {
    *err = "is a pipe, not a report file";
    return false;
  }
  if (type != FILE_TYPE_DISK) {
    *err = "is a device, not a report file";
    return false;
  }
  lockable = true;
  return true;
}

InputFile::~InputFile() {
  if (owned_) CloseHandle(handle_);
}

std::size_t InputFile::readSome(char* data, std::size_t size) {
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD error = ERROR_SUCCESS;
  // Windows' locks bar reading too: while a save holds its exclusive lock,
  // even the bytes before its report cannot be read, so the read waits for
  // the save to end, as the open does.
  const LockTry read =
      waitForLock(handle_,
                  [&] {
                    if (ReadFile(handle_, data, asked, &got, nullptr)) {
                      return LockTry::kTaken;
                    }
                    error = GetLastError();
                    return error == ERROR_LOCK_VIOLATION ? LockTry::kBusy
                                                         : LockTry::kFailed;
                  },
                  {});
  if (read == LockTry::kBusy) {
    error_ = lockedTooLong();
    return 0;
  }
  // A pipe whose writer has finished is the end of the input.
  if (read == LockTry::kFailed && error != ERROR_BROKEN_PIPE &&
      error != ERROR_HANDLE_EOF) {
    error_ = systemErrorText(error);
  }
  return read == LockTry::kTaken ? got : 0;
}

bool InputFile::isSameFile(const std::string& path) const {
  FileIdentity mine;
  FileIdentity named;
  return identityAt(path, named) && identityOf(handle_, mine) && mine == named;
}

bool InputFile::isStandardOutput() const {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE &&
         GetFileType(out) == FILE_TYPE_DISK && isSameOpenFile(handle_, out);
}

bool InputFile::seekToStart(std::string* err) {
  LARGE_INTEGER start{};
  if (SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) return true;
  *err = systemErrorText(GetLastError());
  return false;
}

}  // namespace voruvezirud
