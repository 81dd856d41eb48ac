// Sends the split FHIR Bundles to a server's base URL, one at a time, and
// counts a Bundle as sent only when the server's transaction-response shows
// every entry done. Busy servers and lost connections are tried again within
// a bound; anything else stops the sending.
#ifndef VORUVEZIRUD_EXPORT_FHIR_FHIR_SEND_H_
#define VORUVEZIRUD_EXPORT_FHIR_FHIR_SEND_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/fhir/credentials.h"
#include "export/fhir/fhir_bundles.h"
#include "export/fhir/redaction.h"
#include "platform/http_client.h"
#include "platform/signals.h"

namespace voruvezirud {

// The bound on trying a Bundle again: this many retries, each after the
// pause that Retry-After asks for (at most kMaxPauseSeconds) or else 1, 2,
// 4, 8 and 16 seconds.
constexpr int kMaxRetries = 5;
constexpr int kMaxPauseSeconds = 60;
// The seconds that one Bundle may take by default, its waits for the server,
// retries and pauses together.
constexpr int kDefaultDeadlineSeconds = 300;

// What the server's reply to a Bundle of `entries` entries says.
struct ReplyVerdict {
  bool sent = false;
  // Entries the server made, and entries it already had (a conditional
  // create that found its match).
  std::size_t created = 0;
  std::size_t existing = 0;
  // Why the Bundle does not count as sent, in the server's own words where
  // it gave some.
  std::string problem;
};
// Entries flagged in `repeated` that the server found are counted neither
// as created nor as existing: an earlier Bundle of this send made them. The
// server's words in the problem are struck of the credentials' secrets, and
// a refusal of their token (401, 403) says where it came from.
ReplyVerdict judgeReply(const HttpReply& reply, std::size_t entries,
                        const Credentials& credentials,
                        const std::vector<bool>& repeated = {});

// The seconds to wait before retry number `retry` (1 for the first) of a
// request that got this reply, or -1 when it is not tried again.
int retryPause(const HttpReply& reply, int retry, std::time_t now);

struct SendCounts {
  std::uint64_t bundles = 0;
  std::uint64_t reports = 0;
  std::uint64_t created = 0;
  std::uint64_t existing = 0;
  // Entries found by the retry of a Bundle whose reply was lost: the lost
  // attempt may have made them.
  std::uint64_t foundAfterLoss = 0;
  std::uint64_t retries = 0;
  // Reports of the Bundle that was refused.
  std::uint64_t refusedReports = 0;
};

class FhirSender : public BundleSink {
 public:
  // Posts to the base URL, with the credentials' current token before
  // every post (and a new one after a 401, where they can renew it).
  // fileName is the report file as messages show it; pause waits the given
  // seconds before a retry; deadline is the seconds one Bundle may take,
  // its token's requests included.
  using Pause = std::function<void(int seconds)>;
  FhirSender(HttpClient& client, Credentials& credentials, std::string url,
             std::ostream& err, bool terminal, std::string fileName,
             Pause pause, int deadline = kDefaultDeadlineSeconds);

  bool take(const Bundle& bundle) override;

  // Names the reports that the split met after the refused Bundle.
  void notSentAfterStop(const SplitCounts& split) const;
  // The closing line on standard error: what was sent and, after a stop,
  // how many of the file's reports were not, and why. fileReports counts
  // all the file's reports, sentBefore those that a --state says an
  // earlier send sent.
  void summarise(std::uint64_t fileReports, std::uint64_t sentBefore,
                 std::uint64_t notSentAfterStop) const;
  const SendCounts& counts() const { return counts_; }

 private:
  // The request that carries the Bundle, but for its token.
  HttpRequest requestFor(const Bundle& bundle) const;
  // Posts the Bundle with the credentials' current token; false when none
  // could be had (said, and the sending stops).
  bool post(const Bundle& bundle, const Deadline& deadline,
            HttpRequest& request, HttpReply* reply);
  // The pause before retry number `retry` of the Bundle after the reply;
  // -1 when it is not tried again, and the Bundle is refused: the reply is
  // no busy server's or lost connection's, the retries are used up, or the
  // pause would pass the deadline.
  int pauseOrRefuse(const Bundle& bundle, const HttpReply& reply,
                    const ReplyVerdict& verdict, int retry,
                    const Deadline& deadline);
  void showProgress(const std::string& line);
  void say(const std::string& line) const;
  // A Bundle sent; afterLoss: an earlier try of it lost its reply.
  void progress(const Bundle& bundle, const ReplyVerdict& verdict,
                bool afterLoss);
  // A line while a reply is awaited (the server's, the token endpoint's),
  // so that a long wait shows.
  void waiting(const Bundle& bundle, const std::string& what, int seconds);
  void refused(const Bundle& bundle, const std::string& why);
  // The line that a request to end the run writes, kept up to date.
  void noteEndNotice();

  HttpClient& client_;
  Credentials& credentials_;
  std::string url_;
  std::ostream& err_;
  bool terminal_;
  std::string fileName_;
  Pause pause_;
  int deadline_;
  SendCounts counts_;
  // Why the sending stopped, for the closing line; empty while it goes on.
  std::string stopCause_;
  // A progress line is on the terminal, to be overwritten, and its length.
  mutable bool lineOpen_ = false;
  mutable std::size_t shownLength_ = 0;
  std::uint64_t lastBundle_ = 0;
  std::unique_ptr<RemovedOnEnd> endNotice_;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_FHIR_SEND_H_
