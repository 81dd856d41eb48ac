// The rules for a bearer token that both the sender and the token endpoint's
// client keep: where it may go (the URL rules), what it may hold, and its
// file.
#ifndef VORUVEZIRUD_EXPORT_FHIR_ACCESS_TOKEN_H_
#define VORUVEZIRUD_EXPORT_FHIR_ACCESS_TOKEN_H_

#include <cstddef>
#include <string>

namespace voruvezirud {

// The environment variable that holds the bearer token.
inline constexpr char kTokenVariable[] = "VORUVEZIRUD_FHIR_TOKEN";

// The URL rules' verdict on a URL, from one parse of it.
enum class UrlFault {
  kNone,
  // No URL that can be sent to (a space in it, no host, a port past 65535,
  // a scheme other than http or https).
  kNotAUrl,
  // A user name or password before its host ("user:pw@"), which the
  // exporter never sends: credentials go through their options.
  kUserinfo,
  // Where it is to carry a credential or a token: plain HTTP to anything
  // but this computer's own loopback address as written (isLoopbackHost).
  kPlainHttp,
};

// A URL that the exporter sends to (--send, --token-url, a token endpoint
// that a server names) as the URL rules judge it: each URL once, from one
// parse by the system's parser, before any name is looked up.
struct JudgedUrl {
  std::string url;
  UrlFault fault = UrlFault::kNone;
  // The fault in words, for a message; never the URL's password.
  std::string problem;
  // Why the URL cannot be sent to, carrying a credential or a token where
  // `credential` is set, or nothing when it can.
  std::string problemFor(bool credential) const;
};
JudgedUrl judgeUrl(const std::string& url);

// The most bytes of a bearer token, from its file or a token endpoint: far
// more than any server gives.
constexpr std::size_t kMaxTokenBytes = 16384;

// Why the text cannot go into an Authorization header as a bearer token (a
// control character would end the header and start another), or nullptr
// when it can: the one check of a token, whoever gave it.
const char* tokenProblem(const std::string& token);

// The first line of a credential file (a token or a client secret), read as
// a regular file and nothing else (a FIFO would block for ever), without
// its line end, a UTF-8 byte order mark or the spaces around it; false with
// the reason when the file cannot be read or its first line is longer than
// maxBytes. "what" names the credential in that reason ("bearer token").
bool readCredentialLine(const std::string& path, std::size_t maxBytes,
                        const char* what, std::string* line, std::string* err);

// The token in the file's first line, without its line end; false with the
// reason when the file cannot be read or holds no usable token. The reason
// never holds the token.
bool readTokenFile(const std::string& path, std::string* token,
                   std::string* err);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_ACCESS_TOKEN_H_
