#include "export/fhir/fhir_send.h"

#include <chrono>
#include <utility>

#include "export/base/calendar.h"
#include "export/fhir/fhir_reply.h"
#include "platform/messages.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

// The server's words as a message shows them, struck of the credentials.
std::string shown(const Redaction& secrets, const HeldText& text) {
  return shownServerWords(secrets, text.head, text.length);
}

// Retry-After's delay-seconds, of any number of digits, capped at the
// longest pause; -1 when the text is not one.
long long delaySeconds(const std::string& text) {
  if (text.empty() ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  long long seconds = 0;
  for (const char digit : text) {
    seconds = seconds * 10 + (digit - '0');
    if (seconds >= kMaxPauseSeconds) return kMaxPauseSeconds;
  }
  return seconds;
}

// "M found after a lost reply, " where M is not 0.
std::string foundAfterLossText(std::uint64_t found) {
  return found == 0 ? std::string()
                    : std::to_string(found) + " found after a lost reply, ";
}

// Why the sending stopped at the Bundle, in a few words for the closing
// line, which a journal shows as the run's last: the server not reached,
// its connection lost, silent, busy, or its refusal.
std::string stopCause(const HttpReply& reply, std::uint64_t bundle) {
  const std::string number = "Bundle " + std::to_string(bundle);
  const std::string status = "HTTP " + std::to_string(reply.status);
  if (reply.headersTooLarge) {
    return "the server's reply to " + number + " could not be read";
  }
  if (reply.status == 0 && reply.timedOut) {
    return "the server gave no reply to " + number + " in time";
  }
  if (reply.status == 0 && reply.dropped) {
    return "the connection to the server was lost at " + number;
  }
  if (reply.status == 0) return "the server could not be reached";
  if (reply.status == 429 || reply.status == 502 || reply.status == 503 ||
      reply.status == 504) {
    return "the server stayed busy at " + number + " (" + status + ")";
  }
  if (reply.status >= 200 && reply.status <= 299) {
    return "the server did not take " + number;
  }
  return "the server refused " + number + " (" + status + ")";
}

}  // namespace

ReplyVerdict judgeReply(const HttpReply& reply, std::size_t entries,
                        const Credentials& credentials,
                        const std::vector<bool>& repeated) {
  const Redaction& secrets = credentials.secrets();
  ReplyVerdict verdict;
  if (reply.headersTooLarge) {
    verdict.problem =
        std::string("the server answered with ") + kHeadersTooLargeText;
    return verdict;
  }
  if (reply.status == 0) {
    verdict.problem = "no reply: " + shownServerWords(secrets, reply.error,
                                                      reply.error.size());
    return verdict;
  }
  const std::string status =
      "the server answered HTTP " + std::to_string(reply.status);
  if (reply.tooLarge) {
    verdict.problem = status + " with a reply larger than " +
                      std::to_string(kMaxReplyBytes >> 20) +
                      " MiB, which is not read";
    return verdict;
  }
  const ReplyBody body =
      readReplyBody(reply.body, repeated, kHeldTextBytes + secrets.margin());
  if (reply.status < 200 || reply.status > 299) {
    verdict.problem = body.said.length == 0
                          ? status
                          : status + ": " + shown(secrets, body.said);
    // A refusal of the token says where it came from.
    if (reply.status == 401 || reply.status == 403) {
      verdict.problem += credentials.origin();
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
  if (body.failedEntry > 0) {
    verdict.problem =
        status + ", but its entry " + std::to_string(body.failedEntry) +
        " failed (" +
        (body.failedStatus.length == 0 ? "no status"
                                       : shown(secrets, body.failedStatus)) +
        ")" +
        (body.failedSaid.length == 0 ? ""
                                     : ": " + shown(secrets, body.failedSaid));
    return verdict;
  }
  verdict.created = body.created;
  verdict.existing = body.existing;
  verdict.sent = true;
  return verdict;
}

int retryPause(const HttpReply& reply, int retry, std::time_t now) {
  const bool busy = reply.status == 429 || reply.status == 502 ||
                    reply.status == 503 || reply.status == 504;
  if (retry > kMaxRetries || !(busy || (reply.status == 0 && reply.dropped))) {
    return -1;
  }
  // Retry-After in seconds or as an HTTP date; anything else gets the
  // growing pause.
  const std::string& after = reply.retryAfter;
  long long seconds = delaySeconds(after);
  if (const long long date = seconds < 0 ? httpDate(after, now) : -1;
      date >= 0) {
    seconds = date > now ? date - now : 0;
  }
  if (seconds >= 0) {
    return static_cast<int>(seconds < kMaxPauseSeconds ? seconds
                                                       : kMaxPauseSeconds);
  }
  return 1 << (retry - 1);
}

FhirSender::FhirSender(HttpClient& client, Credentials& credentials,
                       std::string url, std::ostream& err, bool terminal,
                       std::string fileName, Pause pause, int deadline)
    : client_(client),
      credentials_(credentials),
      url_(std::move(url)),
      err_(err),
      terminal_(terminal),
      fileName_(std::move(fileName)),
      pause_(std::move(pause)),
      deadline_(deadline) {
  noteEndNotice();
}

HttpRequest FhirSender::requestFor(const Bundle& bundle) const {
  HttpRequest request;
  request.url = url_;
  request.body = bundle.text;
  request.contentType = "application/fhir+json";
  request.accept = "application/fhir+json";
  return request;
}

int FhirSender::pauseOrRefuse(const Bundle& bundle, const HttpReply& reply,
                              const ReplyVerdict& verdict, int retry,
                              const Deadline& deadline) {
  const int pause = retryPause(reply, retry, std::time(nullptr));
  using Clock = std::chrono::steady_clock;
  // Read once, so that the closing line's cause and the refusal agree.
  const bool late =
      pause >= 0 && Clock::now() + std::chrono::seconds(pause) >= deadline.end;
  if (pause < 0 || late) stopCause_ = stopCause(reply, bundle.number);
  if (pause < 0) {
    refused(bundle, verdict.problem);
    return -1;
  }
  if (late) {
    refused(bundle, verdict.problem + "; not tried again, as the " +
                        std::to_string(deadline_) +
                        " seconds that one Bundle may take are up");
    return -1;
  }
  return pause;
}

bool FhirSender::take(const Bundle& bundle) {
  // One deadline holds the Bundle's waits, its token's, retries and pauses
  // together.
  Deadline deadline = deadlineIn(deadline_);
  deadline.tell = [this, &bundle](const std::string& what, int seconds) {
    waiting(bundle, what, seconds);
  };
  HttpRequest request = requestFor(bundle);
  // A lost reply may have been to a Bundle that the server carried out.
  bool lost = false;
  for (int retry = 1;; ++retry) {
    HttpReply reply;
    if (!post(bundle, deadline, request, &reply)) return false;
    const ReplyVerdict verdict =
        judgeReply(reply, bundle.entries, credentials_, bundle.repeated);
    if (verdict.sent) {
      progress(bundle, verdict, lost);
      return true;
    }
    if (reply.status == 0 && reply.dropped) lost = true;
    // A token that expired on the way (during a pause, say), or that the
    // server ended early: a new one, and the Bundle again, which is no
    // retry of a busy server.
    if (reply.status == 401 && credentials_.renew()) {
      --retry;
      continue;
    }
    const int pause = pauseOrRefuse(bundle, reply, verdict, retry, deadline);
    if (pause < 0) return false;
    ++counts_.retries;
    say("Bundle " + std::to_string(bundle.number) + ": " + verdict.problem +
        "; trying again in " + std::to_string(pause) + " s (retry " +
        std::to_string(retry) + " of " + std::to_string(kMaxRetries) + ")");
    pause_(pause);
  }
}

bool FhirSender::post(const Bundle& bundle, const Deadline& deadline,
                      HttpRequest& request, HttpReply* reply) {
  AccessToken token;
  std::string why;
  if (!credentials_.current(deadline, &token, &why)) {
    stopCause_ = "no access token could be had";
    refused(bundle, "no access token: " + why);
    return false;
  }
  request.authorization =
      token.token.empty() ? std::string() : "Bearer " + token.token;
  *reply = client_.send(request, deadline.left(),
                        deadline.waitingFor("the server's reply"));
  return true;
}

void FhirSender::waiting(const Bundle& bundle, const std::string& what,
                         int seconds) {
  const std::string line = messageText(
      kExporterProgram, "Bundle " + std::to_string(bundle.number),
      "waiting for " + what + ", " + std::to_string(seconds) + " s so far");
  showProgress(line);
}

// On a terminal one line that updates, padded over the longer line before it
// (a Windows console may not take an escape sequence to clear it); elsewhere
// a line each.
void FhirSender::showProgress(const std::string& line) {
  if (terminal_) {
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

void FhirSender::say(const std::string& line) const {
  std::string text = lineOpen_ ? "\n" : "";
  text += messageLine(kExporterProgram, "", line);
  err_ << text;
  err_.flush();
  lineOpen_ = false;
  shownLength_ = 0;
}

void FhirSender::progress(const Bundle& bundle, const ReplyVerdict& verdict,
                          bool afterLoss) {
  lastBundle_ = bundle.number;
  ++counts_.bundles;
  counts_.reports += bundle.reports.size();
  counts_.created += verdict.created;
  // What the retry found after a lost reply is not known to have been
  // there before this send.
  const std::uint64_t found = afterLoss ? verdict.existing : 0;
  const std::uint64_t existing = verdict.existing - found;
  counts_.existing += existing;
  counts_.foundAfterLoss += found;
  const std::string line = messageText(
      kExporterProgram, "",
      "sent Bundle " + std::to_string(bundle.number) + " (" +
          counted(bundle.reports.size(), "report", "reports") + ", " +
          counted(verdict.created, "entry", "entries") + " created, " +
          foundAfterLossText(found) + std::to_string(existing) +
          " already there); " + counted(counts_.reports, "report", "reports") +
          " so far");
  showProgress(line);
  noteEndNotice();
}

namespace {

// A report as the messages place it in the file.
std::string placed(const BundledReport& report) {
  return "line " + std::to_string(report.line) + ", byte " +
         std::to_string(report.offset) + ": report " +
         std::to_string(report.number);
}

// Reports that were not sent: each named, or past a screenful counted with
// the first and the last named.
// `one` and `many` say why, after a report and after several.
std::string notSentLines(const std::string& fileName,
                         const std::vector<BundledReport>& named,
                         const BundledReport& last, std::uint64_t count,
                         const std::string& one, const std::string& many) {
  std::string text;
  if (count <= kNamedReports) {
    for (const BundledReport& report : named) {
      text +=
          messageLine(kExporterProgram, fileName, placed(report) + " " + one);
    }
    return text;
  }
  text +=
      messageLine(kExporterProgram, fileName,
                  placed(named.front()) + " and " + std::to_string(count - 1) +
                      " more up to report " + std::to_string(last.number) +
                      " (line " + std::to_string(last.line) + ", byte " +
                      std::to_string(last.offset) + ") " + many);
  return text;
}

}  // namespace

void FhirSender::refused(const Bundle& bundle, const std::string& why) {
  counts_.refusedReports += bundle.reports.size();
  std::string text = lineOpen_ ? "\n" : "";
  text += messageLine(
      kExporterProgram, fileName_,
      "Bundle " + std::to_string(bundle.number) + " was not sent: " + why);
  if (!bundle.reports.empty()) {
    const std::string number = std::to_string(bundle.number);
    text += notSentLines(fileName_, bundle.reports, bundle.reports.back(),
                         bundle.reports.size(),
                         "is in Bundle " + number + ", which was not sent",
                         "are in Bundle " + number + ", which was not sent");
  }
  lastBundle_ = bundle.number;
  err_ << text;
  err_.flush();
  lineOpen_ = false;
  shownLength_ = 0;
}

void FhirSender::notSentAfterStop(const SplitCounts& split) const {
  if (split.afterStop == 0) return;
  const std::string why = "not sent, as the sending stopped at Bundle " +
                          std::to_string(lastBundle_);
  err_ << notSentLines(fileName_, split.namedAfterStop, split.lastAfterStop,
                       split.afterStop, "was " + why, "were " + why);
  err_.flush();
}

void FhirSender::noteEndNotice() {
  // Made while end requests wait, so that none falls between the two.
  EndRequestsHeld held;
  std::string text = terminal_ && lineOpen_ ? "\n" : "";
  text +=
      messageLine(kExporterProgram, "",
                  "stopped while sending: sent " +
                      counted(counts_.bundles, "Bundle", "Bundles") + " of " +
                      counted(counts_.reports, "report", "reports") +
                      "; the reports after them were not sent");
  endNotice_ =
      std::make_unique<RemovedOnEnd>(std::string(), asStandardErrorText(text));
}

void FhirSender::summarise(std::uint64_t fileReports, std::uint64_t sentBefore,
                           std::uint64_t notSentAfterStop) const {
  const std::uint64_t notSent = counts_.refusedReports + notSentAfterStop;
  say("sent " + counted(counts_.bundles, "Bundle", "Bundles") + " of " +
      counted(counts_.reports, "report", "reports") + ": " +
      std::to_string(counts_.created) + " entries created, " +
      foundAfterLossText(counts_.foundAfterLoss) +
      std::to_string(counts_.existing) + " the server already had, " +
      counted(counts_.retries, "retry", "retries") +
      (notSent == 0
           ? std::string()
           : "; " + counted(notSent, "report", "reports") +
                 " not sent, of the file's " + std::to_string(fileReports) +
                 (sentBefore == 0
                      ? std::string()
                      : " (" + std::to_string(sentBefore) + " sent before)") +
                 (stopCause_.empty() ? std::string() : ", as " + stopCause_)));
}

}  // namespace voruvezirud
