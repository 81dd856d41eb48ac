// The name of the account that runs the program, as the system knows it:
// who wrote a correction is taken from it, never typed.
#ifndef VORUVEZIRUD_PLATFORM_ACCOUNT_H_
#define VORUVEZIRUD_PLATFORM_ACCOUNT_H_

#include <string>

namespace voruvezirud {

// The running account's user name in UTF-8; false with the system's reason
// when it has none to give.
bool accountName(std::string* name, std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_ACCOUNT_H_
