// Private files on Windows, where a new file or folder takes its parent
// folder's permissions.
#include <direct.h>

#include <cerrno>

#include "platform/private_files.h"
#include "platform/system_error.h"

namespace voruvezirud {

bool makePrivateFolder(const std::string& path, std::string* err) {
  errno = 0;
  if (::_mkdir(path.c_str()) == 0) return true;
  *err = errnoText(errno != 0 ? errno : EIO);
  return false;
}

bool othersMayRead(const std::string& /*path*/, unsigned* /*mode*/) {
  return false;
}

}  // namespace voruvezirud
