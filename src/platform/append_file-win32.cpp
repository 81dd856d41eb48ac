// The locked append's Windows side: CreateFile, WriteFile with CR LF line
// ends, and a failed save's cutting back.
#include "platform/append_file-platform.h"
#include "platform/file_lock.h"
#include "platform/text.h"
#include "platform/utf16.h"
#include "platform/windows_api.h"

namespace voruvezirud {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;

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
    while (!piece.empty()) {
      const std::string_view part = piece.substr(0, kChunk);
      piece.remove_prefix(part.size());
      appendWithCrLf(chunk, part);
      if (chunk.size() >= kChunk) {
        if (!writeAll(file, chunk)) return false;
        chunk.clear();
      }
    }
  }
  return writeAll(file, chunk);
}

// The system's own status for the last failed call. Looked up at start-up:
// looking it up later could change that status before it is read.
using LastStatus = LONG(WINAPI*)();
const LastStatus lastStatus =
    reinterpret_cast<LastStatus>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetLastNtStatus")));

// Windows answers "access denied" both for a file that may not be written
// and for one whose removal waits for its last handle to close; only the
// system's status tells them apart.
bool removalPending() {
  constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);
  return lastStatus != nullptr && lastStatus() == kStatusDeletePending;
}

}  // namespace

// Another program holds the file without sharing it (a failed save removing
// the file it created, a virus scanner, an editor), or the file is being
// removed.
bool openFailurePasses(SystemErrorCode error) {
  return error == ERROR_SHARING_VIOLATION ||
         (error == ERROR_ACCESS_DENIED && removalPending());
}

// Opens the file for appending, creating it when missing; "created" tells
// whether this call made it. Removal is shared, so that a rotation may move
// the file while a save waits for it.
bool openForAppend(const std::string& path, bool& created, FileHandle& file,
                   SystemErrorCode& error) {
  file = CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  error = GetLastError();
  created = file != INVALID_HANDLE_VALUE && error != ERROR_ALREADY_EXISTS;
  return file != INVALID_HANDLE_VALUE;
}

void closeFile(FileHandle file) { CloseHandle(file); }

namespace {

// Removes the file a failed save created, if it is still empty and no one
// else has it open. Opened without sharing, it cannot be opened by another
// run meanwhile (which then waits) nor be written: removing a file that
// others hold would fail their saves on Windows, and under Wine let their
// reports go with the file when the last of them closes it.
void removeIfUnused(const std::string& path, const FileIdentity& created) {
  HANDLE file =
      CreateFileW(widePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FileIdentity named;
  LARGE_INTEGER size{};
  if (identityOf(file, named) && named == created &&
      GetFileSizeEx(file, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO removal{};
    removal.DeleteFile = TRUE;
    SetFileInformationByHandle(file, FileDispositionInfo, &removal,
                               sizeof removal);
  }
  CloseHandle(file);
}

}  // namespace

// Appends the pieces to the locked file and flushes them, or cuts the file
// back to the length it had; then lets go of the lock and closes the file.
SaveOutcome writeOrCutBack(const std::string& path, FileHandle file,
                           bool created,
                           const std::vector<std::string_view>& pieces) {
  SaveOutcome outcome;
  outcome.saved = true;
  DWORD error = ERROR_SUCCESS;
  bool removeAfter = false;
  FileIdentity createdId;
  LARGE_INTEGER size{};
  const bool sized = GetFileSizeEx(file, &size) != 0;
  if (!sized || !SetFilePointerEx(file, size, nullptr, FILE_BEGIN) ||
      !writeText(file, pieces) || !FlushFileBuffers(file)) {
    error = GetLastError();
    // Cut off whatever part of the text got in. Where none did, the file
    // is left alone: Wine fails to "cut" a file on a full disk to the
    // length it has.
    LARGE_INTEGER now{};
    const bool grown =
        sized && (!GetFileSizeEx(file, &now) || now.QuadPart != size.QuadPart);
    if (grown && (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) ||
                  !SetEndOfFile(file))) {
      outcome.partLeft = true;
      outcome.cutBackReason = systemErrorText(GetLastError());
    } else if (sized && created && size.QuadPart == 0) {
      removeAfter = identityOf(file, createdId);
    }
  }
  unlockWhole(file);
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (removeAfter) removeIfUnused(path, createdId);
  if (error != ERROR_SUCCESS) {
    outcome.saved = false;
    outcome.reason = systemErrorText(error);
  }
  return outcome;
}

}  // namespace voruvezirud
