// The account's name on POSIX: the password database's entry of the real
// user, so that a changed $USER or $LOGNAME names no one else.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/account.h"
#include "platform/system_error.h"

namespace voruvezirud {

bool accountName(std::string* name, std::string* err) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const int error =
      ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || entry.pw_name == nullptr || *entry.pw_name == '\0') {
    *err = error != 0 ? errnoText(error)
                      : "the account has no name in the password database";
    return false;
  }
  *name = entry.pw_name;
  return true;
}

}  // namespace voruvezirud
