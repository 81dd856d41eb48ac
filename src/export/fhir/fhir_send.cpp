#include "export/fhir/fhir_send.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

namespace voruvezirud {
namespace {

const char* const kProgram = "voruvezirud-export";

using Json = nlohmann::json;

// The texts of an OperationOutcome's issues, joined by "; ".
std::string outcomeText(const Json& outcome) {
  std::string text;
  if (!outcome.is_object() || !outcome.contains("issue") ||
      !outcome["issue"].is_array()) {
    return text;
  }
  for (const Json& issue : outcome["issue"]) {
    std::string said;
    if (issue.contains("details") && issue["details"].is_object() &&
        issue["details"].contains("text") &&
        issue["details"]["text"].is_string()) {
      said = issue["details"]["text"].get<std::string>();
    } else if (issue.contains("diagnostics") &&
               issue["diagnostics"].is_string()) {
      said = issue["diagnostics"].get<std::string>();
    }
    if (said.empty()) continue;
    if (!text.empty()) text += "; ";
    text += said;
  }
  return text;
}

// The reply's body as JSON, or null when it is none.
Json parsed(const std::string& body) {
  return Json::parse(body, nullptr, /*allow_exceptions=*/false);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The host part of an http(s) URL, lower-cased, without its port.
std::string hostOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::string();
  std::string rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    host = rest.substr(0, rest.find(']') + 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return host;
}

std::string lowerScheme(const std::string& url) {
  std::string scheme = url.substr(0, url.find("://"));
  for (char& c : scheme) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return scheme;
}

}  // namespace

ReplyVerdict judgeReply(const HttpReply& reply, std::size_t entries) {
  ReplyVerdict verdict;
  if (reply.status == 0) {
    verdict.problem = "no reply: " + reply.error;
    return verdict;
  }
  const Json body = parsed(reply.body);
  const std::string status =
      "the server answered HTTP " + std::to_string(reply.status);
  if (reply.status < 200 || reply.status > 299) {
    const std::string said = body.is_object() ? outcomeText(body) : "";
    verdict.problem = said.empty() ? status : status + ": " + said;
    if (reply.status == 401 || reply.status == 403) {
      verdict.problem += std::string(" (the bearer token comes from ") +
                         kTokenVariable + " or --token-file)";
    }
    return verdict;
  }
  if (!body.is_object() || body.value("resourceType", "") != "Bundle" ||
      body.value("type", "") != "transaction-response" ||
      !body.contains("entry") || !body["entry"].is_array()) {
    verdict.problem = status + " but not with a transaction-response";
    return verdict;
  }
  const Json& answers = body["entry"];
  if (answers.size() != entries) {
    verdict.problem = status + " with " + std::to_string(answers.size()) +
                      " entries for the Bundle's " + std::to_string(entries);
    return verdict;
  }
  for (std::size_t k = 0; k < answers.size(); ++k) {
    const Json& response = answers[k].value("response", Json::object());
    const std::string entryStatus = response.value("status", "");
    if (entryStatus.rfind("201", 0) == 0) {
      ++verdict.created;
    } else if (entryStatus.rfind("2", 0) == 0) {
      ++verdict.existing;
    } else {
      const std::string said =
          outcomeText(response.value("outcome", Json::object()));
      verdict.problem = status + ", but its entry " + std::to_string(k + 1) +
                        " failed (" +
                        (entryStatus.empty() ? "no status" : entryStatus) +
                        ")" + (said.empty() ? "" : ": " + said);
      return verdict;
    }
  }
  verdict.sent = true;
  return verdict;
}

int retryPause(const HttpReply& reply, int retry) {
  const bool busy = reply.status == 429 || reply.status == 502 ||
                    reply.status == 503 || reply.status == 504;
  if (retry > kMaxRetries || !(busy || (reply.status == 0 && reply.dropped))) {
    return -1;
  }
  // Retry-After in seconds; its date form gets the growing pause.
  const std::string& after = reply.retryAfter;
  if (!after.empty() && after.size() < 6 &&
      after.find_first_not_of("0123456789") == std::string::npos) {
    const int seconds = std::stoi(after);
    return seconds < kMaxPauseSeconds ? seconds : kMaxPauseSeconds;
  }
  return 1 << (retry - 1);
}

bool tokenMayGoTo(const std::string& url) {
  const std::string scheme = lowerScheme(url);
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  const std::string host = hostOf(url);
  // 127.0.0.0/8 as an address, not a name that starts like one.
  const bool loopbackV4 =
      host.rfind("127.", 0) == 0 &&
      host.find_first_not_of("0123456789.") == std::string::npos;
  return host == "localhost" || host == "[::1]" || loopbackV4;
}

bool readTokenFile(const std::string& path, std::string& token,
                   std::string& reason) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = "cannot be read";
    return false;
  }
  std::string text;
  std::getline(in, text);
  while (!text.empty() && isSpace(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && isSpace(text[start])) ++start;
  text.erase(0, start);
  if (text.empty()) {
    reason = "holds no token on its first line";
    return false;
  }
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) {
      reason = "holds a character that no bearer token has";
      return false;
    }
  }
  token = std::move(text);
  return true;
}

FhirSender::FhirSender(HttpClient& client, std::ostream& err, bool terminal,
                       std::string fileName, Pause pause)
    : client_(client),
      err_(err),
      terminal_(terminal),
      fileName_(std::move(fileName)),
      pause_(std::move(pause)) {}

bool FhirSender::take(const Bundle& bundle) {
  const std::string name = "Bundle " + std::to_string(bundle.number);
  for (int retry = 1;; ++retry) {
    const HttpReply reply = client_.post(bundle.text);
    const ReplyVerdict verdict = judgeReply(reply, bundle.entries);
    if (verdict.sent) {
      progress(bundle, verdict);
      return true;
    }
    const int pause = retryPause(reply, retry);
    if (pause < 0) {
      refused(bundle, verdict.problem);
      return false;
    }
    ++counts_.retries;
    say(name + ": " + verdict.problem + "; trying again in " +
        std::to_string(pause) + " s (retry " + std::to_string(retry) + " of " +
        std::to_string(kMaxRetries) + ")");
    pause_(pause);
  }
}

void FhirSender::say(const std::string& line) const {
  std::string text = lineOpen_ ? "\n" : "";
  text += std::string(kProgram) + ": " + line + "\n";
  err_ << text;
  err_.flush();
  lineOpen_ = false;
  shownLength_ = 0;
}

void FhirSender::progress(const Bundle& bundle, const ReplyVerdict& verdict) {
  ++counts_.bundles;
  counts_.reports += bundle.reports.size();
  counts_.created += verdict.created;
  counts_.existing += verdict.existing;
  const std::string line =
      std::string(kProgram) + ": sent Bundle " + std::to_string(bundle.number) +
      " (" + std::to_string(bundle.reports.size()) +
      (bundle.reports.size() == 1 ? " report, " : " reports, ") +
      std::to_string(verdict.created) + " entries created, " +
      std::to_string(verdict.existing) + " already there); " +
      std::to_string(counts_.reports) + " reports so far";
  if (terminal_) {
    // One line that updates, padded over the longer line before it (a
    // Windows console may not take an escape sequence to clear it).
    const std::size_t pad =
        shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    err_ << "\r" << line << std::string(pad, ' ');
    shownLength_ = line.size();
    lineOpen_ = true;
  } else {
    err_ << line << "\n";
  }
  err_.flush();
}

void FhirSender::refused(const Bundle& bundle, const std::string& why) const {
  std::string text = lineOpen_ ? "\n" : "";
  text += std::string(kProgram) + ": " + fileName_ + ": Bundle " +
          std::to_string(bundle.number) + " was not sent: " + why + "\n";
  for (const BundledReport& report : bundle.reports) {
    text += std::string(kProgram) + ": " + fileName_ + ": line " +
            std::to_string(report.line) + ", byte " +
            std::to_string(report.offset) + ": report " +
            std::to_string(report.number) + " is in Bundle " +
            std::to_string(bundle.number) + ", which was not sent\n";
  }
  err_ << text;
  err_.flush();
  lineOpen_ = false;
  shownLength_ = 0;
}

void FhirSender::summarise() const {
  say("sent " + std::to_string(counts_.bundles) +
      (counts_.bundles == 1 ? " Bundle" : " Bundles") + " of " +
      std::to_string(counts_.reports) +
      (counts_.reports == 1 ? " report" : " reports") + ": " +
      std::to_string(counts_.created) + " entries created, " +
      std::to_string(counts_.existing) + " the server already had, " +
      std::to_string(counts_.retries) +
      (counts_.retries == 1 ? " retry" : " retries"));
}

}  // namespace voruvezirud
