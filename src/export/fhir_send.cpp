/*
 * Posts FHIR Bundles to a server and decides from each reply whether the Bundle was sent, is tried
 * again or is given up. take() drives this: it posts the text, has judgeReply() weigh the answer,
 * and on failure asks retryPause() how long to wait. progress(), say() and refused() share
 * lineOpen_ and shownLength_, which describe a progress line still open on the terminal, so
 * whatever else writes to err_ must end that line first and reset both. tokenMayGoTo() and
 * readTokenFile() stand apart from the sending: they decide which URLs may receive a token, and
 * read one from a file.
 */
#include "export/fhir_send.h"

#include <fstream>
#include <utility>

#include "export/fhir_reply.h"
#include "text.h"

namespace voruvezirud {
namespace {

const char* const kProgram = "voruvezirud-export";

// The server's words as a message shows them.
std::string shown(const HeldText& text) {
  return shownOutsideText(text.head, text.length);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The host part of an http(s) URL, lower-cased, without its port.
std::string hostOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::string();
  std::string rest = url.substr(scheme + 3);
  // The path, query and fragment go first, so that an "@" in one of them is not taken for the end
  // of a user name.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  std::string host;
  // An IPv6 address holds colons itself, so it ends at its bracket, not at the first colon.
  // Without a closing bracket, npos + 1 wraps to 0 and the host is empty.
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

// Goes from the broadest failure to the narrowest, and sets sent only after the last check. A 2xx
// status alone is not enough: the body must be a transaction-response with one entry for each
// entry posted, none of them failed.
ReplyVerdict judgeReply(const HttpReply& reply, std::size_t entries) {
  ReplyVerdict verdict;
  if (reply.status == 0) {
    verdict.problem =
        "no reply: " + shownOutsideText(reply.error, reply.error.size());
    return verdict;
  }
  const std::string status =
      "the server answered HTTP " + std::to_string(reply.status);
  // Comes before the body is parsed, since a reply over the limit has no complete body to judge.
  if (reply.tooLarge) {
    verdict.problem = status + " with a reply larger than " +
                      std::to_string(kMaxReplyBytes >> 20) +
                      " MiB, which is not read";
    return verdict;
  }
  const ReplyBody body = readReplyBody(reply.body);
  if (reply.status < 200 || reply.status > 299) {
    verdict.problem =
        body.said.length == 0 ? status : status + ": " + shown(body.said);
    if (reply.status == 401 || reply.status == 403) {
      verdict.problem += std::string(" (the bearer token comes from ") +
                         kTokenVariable + " or --token-file)";
    }
    return verdict;
  }
  if (!body.transactionResponse) {
    verdict.problem = status + " but not with a transaction-response";
    if (!body.wrongType.empty()) verdict.problem += ": " + body.wrongType;
    return verdict;
  }
  if (body.entries != entries) {
    verdict.problem = status + " with " + std::to_string(body.entries) +
                      " entries for the Bundle's " + std::to_string(entries);
    return verdict;
  }
  // Failed entries are numbered from 1, as 0 means that none failed.
  if (body.failedEntry > 0) {
    verdict.problem =
        status + ", but its entry " + std::to_string(body.failedEntry) +
        " failed (" +
        (body.failedStatus.length == 0 ? "no status"
                                       : shown(body.failedStatus)) +
        ")" +
        (body.failedSaid.length == 0 ? "" : ": " + shown(body.failedSaid));
    return verdict;
  }
  verdict.created = body.created;
  verdict.existing = body.existing;
  verdict.sent = true;
  return verdict;
}

// Gives the seconds to wait before the given retry, counted from 1, or -1 when the Bundle is to be
// given up. A missing reply is retried only when the connection was dropped; other causes are
// final at once.
int retryPause(const HttpReply& reply, int retry) {
  const bool busy = reply.status == 429 || reply.status == 502 ||
                    reply.status == 503 || reply.status == 504;
  if (retry > kMaxRetries || !(busy || (reply.status == 0 && reply.dropped))) {
    return -1;
  }
  // Retry-After in seconds; its date form gets the growing pause.
  const std::string& after = reply.retryAfter;
  // At most five digits, so stoi() cannot overflow: the largest value is 99999, which the cap then
  // limits. A "0" means trying again without a wait, as only a negative pause gives up.
  if (!after.empty() && after.size() < 6 &&
      after.find_first_not_of("0123456789") == std::string::npos) {
    const int seconds = std::stoi(after);
    return seconds < kMaxPauseSeconds ? seconds : kMaxPauseSeconds;
  }
  // Doubles each time: 1 s before the first retry, 2 s before the second, 4 s before the third.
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
  // Only the first line counts. The file is opened as binary, so a Windows line end leaves a CR
  // here, which the trimming below removes.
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
    // The ends are trimmed already, so a space found here is inside the token and refuses it.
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

// Returns true only once the server has confirmed the Bundle. Each attempt posts the same text, at
// most kMaxRetries + 1 times in all; since a dropped connection can hide a success, this relies on
// the entries being conditional.
bool FhirSender::take(const Bundle& bundle) {
  const std::string name = "Bundle " + std::to_string(bundle.number);
  for (int retry = 1;; ++retry) {
    const HttpReply reply = client_.post(bundle.text);
    const ReplyVerdict verdict = judgeReply(reply, bundle.entries);
    if (verdict.sent) {
      progress(bundle, verdict);
      return true;
    }
    // A reply that judgeReply() turned down despite a 2xx status also comes here, and gets -1: the
    // server has answered, so it is not asked again.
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
  // Ends an open progress line first, or the message would run on from its text.
  std::string text = lineOpen_ ? "\n" : "";
  text += std::string(kProgram) + ": " + line + "\n";
  err_ << text;
  err_.flush();
  lineOpen_ = false;
  shownLength_ = 0;
}

void FhirSender::progress(const Bundle& bundle, const ReplyVerdict& verdict) {
  // The totals grow before the line is built, so "so far" includes this Bundle.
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
    // The carriage return goes back over the old line, and the spaces cover its tail: after 80
    // characters, a line of 76 gets 4 spaces.
    err_ << "\r" << line << std::string(pad, ' ');
    // Kept without the padding, as the padded cells are blank already and need no covering next
    // time.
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
  // Names each report by line and byte, so that the user can find in the file what the server has
  // not confirmed.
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

// Goes through say(), which also closes the last progress line on a terminal.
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
