// Holds an exclusive lock on a whole file, as a save under way in another
// run does, for as long as its standard input stays open.
//   lock_holder FILE
// Creates FILE when missing, prints "locked" once the lock is held, appends
// each line it then reads to the file, as saves that follow one another do,
// and lets go when its standard input ends.
//   lock_holder --open FILE
// Prints "looking", waits for FILE to appear, as another run about to save
// does, and holds it open without a lock: prints "opened" once it has it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
HANDLE locked = INVALID_HANDLE_VALUE;
#else
int locked = -1;
#endif

// Returns false when the file cannot be opened or locked.
bool lockWhole(const char* path) {
#ifdef _WIN32
  // Others may still move or remove the file, as with a run's own handle.
  locked = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED whole{};
  return locked != INVALID_HANDLE_VALUE &&
         LockFileEx(locked, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                    &whole);
#else
  locked = ::open(path, O_RDWR | O_CREAT, 0644);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return locked >= 0 && ::fcntl(locked, F_SETLKW, &whole) == 0;
#endif
}

// Appends the bytes at the end of the locked file.
bool append(const std::string& bytes) {
#ifdef _WIN32
  DWORD written = 0;
  return SetFilePointer(locked, 0, nullptr, FILE_END) !=
             INVALID_SET_FILE_POINTER &&
         WriteFile(locked, bytes.data(), static_cast<DWORD>(bytes.size()),
                   &written, nullptr) &&
         written == bytes.size();
#else
  return ::lseek(locked, 0, SEEK_END) >= 0 &&
         ::write(locked, bytes.data(), bytes.size()) ==
             static_cast<ssize_t>(bytes.size());
#endif
}

// Opens the file as soon as it exists, sharing it as a run does.
void openOnceThere(const char* path) {
  std::cout << "looking" << std::endl;
  for (;;) {
#ifdef _WIN32
    if (CreateFileA(path, GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr) != INVALID_HANDLE_VALUE) {
      return;
    }
#else
    if (::open(path, O_WRONLY) >= 0) return;
#endif
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
    openOnceThere(argv[2]);
    std::cout << "opened" << std::endl;
  } else if (argc == 2 && lockWhole(argv[1])) {
    std::cout << "locked" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
      if (!append(line + "\n")) {
        std::perror("lock_holder");
        return 1;
      }
    }
    return 0;
  } else {
    std::perror("lock_holder");
    return 1;
  }
  // The open file goes with the process.
  while (std::cin.get() != std::char_traits<char>::eof()) {
  }
  return 0;
}
