#include "export/fhir/access_token.h"

#include <fstream>
#include <utility>

#include "platform/send_url.h"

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

bool readTokenFile(const std::string& path, std::string* token,
                   std::string* err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *err = "cannot be read";
    return false;
  }
  // The first line, read no further than any token could reach.
  std::string text;
  char c = 0;
  while (text.size() <= kMaxTokenBytes && in.get(c) && c != '\n') text += c;
  if (text.size() > kMaxTokenBytes) {
    *err = "has a first line longer than " + std::to_string(kMaxTokenBytes) +
           " bytes, which is no bearer token";
    return false;
  }
  // A UTF-8 byte order mark, as Windows editors write one, is not the token's.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  text.erase(0, start);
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
