// The output file on Windows: CREATE_NEW beside the name, FlushFileBuffers,
// and MoveFileEx over the name.
#include "platform/output_file-platform.h"
#include "platform/output_file.h"
#include "platform/system_error.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {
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

bool writeSome(FileHandle file, const char* data, std::size_t size,
               std::size_t* written, std::string* err) {
  DWORD wrote = 0;
  if (!WriteFile(file, data, static_cast<DWORD>(size), &wrote, nullptr)) {
    *err = systemErrorText(GetLastError());
    return false;
  }
  if (wrote == 0) {
    *err = systemErrorText(ERROR_WRITE_FAULT);
    return false;
  }
  *written = wrote;
  return true;
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::string& notice,
                                               std::string* err) {
  // A device or a pipe at the name (NUL, CON) is written in place.
  HANDLE named =
      CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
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
    HANDLE file = CreateFileW(widePath(newPath).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      *err = systemErrorText(GetLastError());
      return nullptr;
    }
    std::unique_ptr<OutputFile> output(new OutputFile(path, newPath, file));
    output->removal_ = std::make_unique<RemovedOnEnd>(newPath, notice);
    return output;
  }
  *err = systemErrorText(ERROR_FILE_EXISTS);
  return nullptr;
}

void OutputFile::close(std::string* err) {
  if (!open_) return;
  open_ = false;
  if (!CloseHandle(handle_) && err->empty()) {
    *err = systemErrorText(GetLastError());
  }
}

// Consoles and pipes have nothing to flush to a disk.
void OutputFile::flushToDisk(std::string* err) {
  if (!newPath_.empty() && !FlushFileBuffers(handle_)) {
    *err = systemErrorText(GetLastError());
  }
}

// Windows has no flush of a volume's files that a user may call (a volume
// handle needs an administrator), and flushing each file at the end would
// open each again: each file is flushed once as it is closed, as a single
// file is.
void OutputFile::readyForBatch(std::string* err) { flushToDisk(err); }

bool flushFolderFiles(const std::string&, std::string*) { return true; }

// MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
bool renameOver(const std::string& from, const std::string& to,
                std::string* err) {
  if (MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  *err = systemErrorText(GetLastError());
  return false;
}

void removeFile(const std::string& path) {
  DeleteFileW(widePath(path).c_str());
}

void syncFolder(const std::string&) {}

void OutputFile::replaceName(std::string* err) {
  (void)renameOver(newPath_, path_, err);
}

void OutputFile::removeNewFile() { removeFile(newPath_); }

}  // namespace voruvezirud
