// The platform's URL parser (send_url-curl.cpp or send_url-winhttp.cpp), whose
// parts send_url.cpp checks.
#ifndef VORUVEZIRUD_PLATFORM_SEND_URL_PLATFORM_H_
#define VORUVEZIRUD_PLATFORM_SEND_URL_PLATFORM_H_

#include <string>

namespace voruvezirud {

struct SendUrl;

// Splits the URL into its scheme and host in lower case (an IPv6 address
// still in its brackets) and whether it has a user name or password; false
// with the parser's own reason when it is no URL at all.
bool crackSendUrl(const std::string& url, SendUrl* parts, std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_PLATFORM_SEND_URL_PLATFORM_H_
