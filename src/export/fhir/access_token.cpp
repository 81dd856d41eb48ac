#include "export/fhir/access_token.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/send_url.h"
#include "platform/system_error.h"

namespace voruvezirud {
namespace {

// The whitespace that a token file may hold around the token.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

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

bool tokenMayGoTo(const std::string& url) {
  SendUrl parts;
  std::string err;
  if (!parseSendUrl(url, &parts, &err)) return false;
  return parts.scheme == "https" || isLoopbackHost(parts.host);
}

bool openCredentialFile(const std::string& path, std::ifstream* in,
                        std::string* err) {
  // A folder opens as a stream on some systems, and then reads as empty.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    *err = errnoText(EISDIR);
    return false;
  }
  errno = 0;
  in->open(path, std::ios::binary);
  if (*in) return true;
  *err = errnoText(errno != 0 ? errno : EIO);
  return false;
}

bool readCredentialLine(const std::string& path, std::size_t maxBytes,
                        const char* what, std::string* line, std::string* err) {
  std::ifstream in;
  if (!openCredentialFile(path, &in, err)) return false;
  // The first line, read no further than any credential could reach.
  std::string text;
  char c = 0;
  while (text.size() <= maxBytes && in.get(c) && c != '\n') text += c;
  if (text.size() > maxBytes) {
    *err = "has a first line longer than " + std::to_string(maxBytes) +
           " bytes, which is no " + what;
    return false;
  }
  // A UTF-8 byte order mark, as Windows editors write one, is not the
  // credential's.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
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
