#include "export/fhir/access_token.h"

#include <algorithm>
#include <utility>

#include "platform/private_files.h"
#include "platform/send_url.h"
#include "platform/text.h"

namespace voruvezirud {
const char* tokenProblem(const std::string& token) {
  if (token.empty()) return "holds no token";
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) {
      return "holds a character that no bearer token has";
    }
  }
  return nullptr;
}

JudgedUrl judgeUrl(const std::string& url) {
  JudgedUrl judged;
  judged.url = url;
  SendUrl parts;
  if (!parseSendUrl(url, &parts, &judged.problem)) {
    judged.fault = UrlFault::kNotAUrl;
  } else if (parts.userinfo) {
    judged.fault = UrlFault::kUserinfo;
    judged.problem =
        "a user name or password in the URL is never sent: give "
        "credentials with --token-file, or --client-id and its options";
  } else if (parts.scheme != "https" && !isLoopbackHost(parts.host)) {
    judged.fault = UrlFault::kPlainHttp;
    judged.problem =
        "credentials and tokens go only over https://, or plain http:// "
        "to this computer's own loopback address as written (127.0.0.1 "
        "to 127.255.255.255, [::1] or localhost)";
  }
  return judged;
}

std::string JudgedUrl::problemFor(bool credential) const {
  const bool refused = fault == UrlFault::kNotAUrl ||
                       fault == UrlFault::kUserinfo ||
                       (credential && fault == UrlFault::kPlainHttp);
  return refused ? problem : std::string();
}

bool readCredentialLine(const std::string& path, std::size_t maxBytes,
                        const char* what, std::string* line, std::string* err) {
  // The first line, read no further than any credential could reach (and
  // its line end, with a byte order mark before it).
  std::string bytes;
  if (!readRegularFile(path, maxBytes + 5, &bytes, err)) return false;
  std::string text = bytes.substr(0, bytes.find('\n'));
  std::fill(bytes.begin(), bytes.end(), '\0');
  // A UTF-8 byte order mark, as Windows editors write one, is not the
  // credential's.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() > maxBytes) {
    *err = "has a first line longer than " + std::to_string(maxBytes) +
           " bytes, which is no " + what;
    return false;
  }
  // Spaces, tabs and CRs around it; a vertical tab or form feed is the
  // credential's own, and refused with it.
  const auto around = [](char c) {
    return isSpace(static_cast<unsigned char>(c), false);
  };
  while (!text.empty() && around(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && around(text[start])) ++start;
  text.erase(0, start);
  *line = std::move(text);
  return true;
}

bool readTokenFile(const std::string& path, std::string* token,
                   std::string* err) {
  std::string text;
  if (!readCredentialLine(path, kMaxTokenBytes, "bearer token", &text, err)) {
    return false;
  }
  if (text.empty()) {
    *err = "holds no token on its first line";
    return false;
  }
  if (const char* problem = tokenProblem(text)) {
    *err = problem;
    return false;
  }
  *token = std::move(text);
  return true;
}

}  // namespace voruvezirud
