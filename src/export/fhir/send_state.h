// What --state keeps between sends: where the part of the report file that
// the server confirmed ends, and a digest of that part. A file that only
// grew since has the same part at its start, and only the reports after it
// are sent; a file that was replaced, edited or rotated has not, and is sent
// whole, which is safe, as every entry is conditional. The same for the
// corrections file, which only grows too: of the part before the start,
// only the reports that a correction after the part the state names is
// about are sent again.
#ifndef VORUVEZIRUD_EXPORT_FHIR_SEND_STATE_H_
#define VORUVEZIRUD_EXPORT_FHIR_SEND_STATE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/base/format.h"
#include "export/fhir/fhir_bundles.h"
#include "platform/byte_source.h"
#include "platform/input_file.h"
#include "platform/lock_file.h"
#include "platform/sha256.h"
#include "platform/sha256_stream.h"

namespace voruvezirud {

// A state file is a few lines; anything longer is none.
constexpr std::size_t kMaxStateBytes = 8192;

struct SendState {
  // The server's base URL: a state is for the one server it was sent to.
  std::string server;
  // The bytes at the file's start that the server confirmed, and their
  // SHA-256.
  std::uint64_t sentBytes = 0;
  Sha256Digest sentDigest{};
  // The corrections file's first bytes, whole lines, whose corrections the
  // server has of every report in the part above; none in a state that an
  // earlier version wrote.
  std::uint64_t correctionsBytes = 0;
  Sha256Digest correctionsDigest{};
};

// The whole lines at the start of the corrections file's bytes, as a state
// keeps them.
void setCorrectionsPart(std::string_view corrections, SendState* state);

// The state as its file holds it, and back; false with the reason when the
// text is not a state.
std::string stateText(const SendState& state);
bool parseState(std::string_view text, SendState* state, std::string* err);

// The state in the file; *found is false when there is no file yet. False
// with the reason when a file is there but cannot be read or holds no state.
bool readState(const std::string& path, SendState* state, bool* found,
               std::string* err);
// Writes the file whole (beside it, then renamed over it), private to its
// owner when new; false with the system's reason.
bool writeState(const std::string& path, const SendState& state,
                std::string* err);

// Whether a state can be written at the path, found before anything is
// sent: it is no folder, and its folder exists and takes a new file. False
// with the reason, the system's where it gave one.
bool canWriteState(const std::string& path, std::string* err);

// One send per state file at a time: the lock file beside it (its name
// with ".lock" added), locked for the whole send, from before the state is
// read until after it is written. Waits up to `seconds` while another send
// holds it, calling onWait once when the wait begins. nullptr with the
// reason when the lock cannot be had; *busy says that another send held it
// throughout.
std::string stateLockPath(const std::string& statePath);
std::unique_ptr<LockFile> lockState(const std::string& statePath, int seconds,
                                    const std::function<void()>& onWait,
                                    bool* busy, std::string* err);

// Where this send starts, and the sentence that says why: at the end of
// the part that the state names when the open file still starts with it,
// else at the file's start. The file's first bytes are read through the
// same open file as the reports are, and the file is then read again from
// its start. `sent` holds the hash of the bytes before `from`, to go on
// with.
struct SendStart {
  std::uint64_t from = 0;
  std::string said;
  std::unique_ptr<Sha256Stream> sent;
  // Why the file cannot be read again from its start, when it cannot: the
  // send then stops before it begins.
  std::string error;
  // The corrections the server has of the reports before `from`: the
  // file's first `correctionsSeen` bytes (0 when the state names none or
  // the file no longer starts with them).
  std::uint64_t correctionsSeen = 0;
};
SendStart startOfSend(InputFile& file, const std::string& server,
                      const std::string& statePath,
                      std::string_view corrections = std::string_view());

// Between the report file and the reader: hands the bytes on as they are
// read, and hashes those from the start's end on as the part that the
// server confirmed grows. It holds only the bytes read but not yet
// confirmed, and none past a point that no confirmed part can reach. The
// state is of these very bytes, never of a file opened again by name, so
// that a file moved, replaced or cut shorter during the send is sent whole
// the next time.
class SentBytes : public ByteSource {
 public:
  SentBytes(ByteSource& file, SendStart& start);
  std::size_t read(char* data, std::size_t size) override;
  // The confirmed part reaches the offset: the bytes before it are hashed.
  void confirm(std::uint64_t offset);
  // No confirmed part will reach past the offset.
  void limit(std::uint64_t offset);
  // The state after this send, whose confirmed part ends at `end`.
  SendState stateAt(const std::string& server, std::uint64_t end);

 private:
  ByteSource& file_;
  std::unique_ptr<Sha256Stream> hash_;
  // The bytes hashed so far, the bytes read so far, and the bytes read but
  // not yet hashed (those from hashed_ on, up to limit_).
  std::uint64_t hashed_;
  std::uint64_t read_ = 0;
  std::uint64_t limit_ = UINT64_MAX;
  std::string held_;
};

// Between the split FHIR format and the sender: notes where the part that
// the server confirmed ends: before the first report that was neither in a
// confirmed Bundle nor a copy of one, or before damage that no whole report
// follows (the file ends inside a report: cut short, or still being copied
// into place), or at the end of what was read when there is none. It is
// told of each report as the filter below hands it on.
class ConfirmedPart : public BundleSink {
 public:
  // `bytes`, where given, learns how far the confirmed part reaches as it
  // grows.
  ConfirmedPart(std::uint64_t from, BundleSink& sender,
                SentBytes* bytes = nullptr);

  // A report after the start, about to be handed to the format; then
  // handed().
  void handing(const ReadReport& report);
  void handed();
  // A report before the start, about to be sent again for a correction.
  void resending(const ReadReport& report);
  // A whole report, or damage, read at the point the reader has reached.
  void reportRead() { endsInDamage_ = false; }
  void damageRead(std::uint64_t from);
  // The format has finished: what is still pending went into no Bundle,
  // as a copy of a report that one did hold, unless the sending stopped.
  void formatFinished();

  bool take(const Bundle& bundle) override;
  bool finish() override;
  void tooLarge(const ReadReport& report) override;

  // Where the confirmed part ends, given the bytes that were read.
  std::uint64_t confirmedEnd(std::uint64_t bytesRead) const;
  // Whether the server confirmed each report sent again.
  bool resentConfirmed() const {
    return !resentFailed_ && resentWaiting_.empty();
  }
  // Whether what was read ends in damage, and where that damage begins.
  bool endsInDamage() const { return endsInDamage_; }
  std::uint64_t damageFrom() const { return damageFrom_; }

 private:
  // Tells the bytes where the confirmed part stands now.
  void noteConfirmed();
  struct Pending {
    std::uint64_t number;
    std::uint64_t offset;
  };
  std::uint64_t from_;
  BundleSink& sender_;
  SentBytes* bytes_;
  // The sender refused a Bundle, or what it took.
  bool stopped_ = false;
  // Whether the report at hand is one sent again, and whether it is
  // tracked: past a report that will never be confirmed, none after it
  // matters.
  bool resending_ = false;
  bool tracked_ = false;
  bool resentFailed_ = false;
  // The reports sent again that no confirmed Bundle has held yet.
  std::deque<std::uint64_t> resentWaiting_;
  // Reports handed on but not yet in a confirmed Bundle, in file order.
  std::deque<Pending> pending_;
  // A report that no Bundle will hold (left out as too large).
  bool leftOut_ = false;
  std::uint64_t leftOutAt_ = 0;
  // Damage that no whole report has followed yet.
  bool endsInDamage_ = false;
  std::uint64_t damageFrom_ = 0;
};

// Between the reader and the split FHIR format: leaves out the reports
// before the start, as sent before, but for those that a new correction is
// about, and tells the confirmed part of each report it hands on. A report
// that begins before the start and ends after it was not whole when an
// earlier send read it, and is sent.
class SentFilter : public ExportFormat {
 public:
  SentFilter(std::uint64_t from, ConfirmedPart& confirmed,
             ExportFormat& format);
  // A report before the start is sent again when a line of the corrections
  // file from the offset on is about it (a new correction, or a withdrawal).
  void resendCorrectedFrom(std::uint64_t offset);

  void add(const ReadReport& report) override;
  void addCorrected(const ReadReport& report,
                    const Amendments& amendments) override;
  void voided(const ReadReport& report, const Amendments& amendments) override;
  void distinctClients(
      const std::vector<std::pair<std::string, std::string>>& pairs) override;
  void problem(const SourcePlace& place, const std::string& sentence) override;
  void damaged(const Damage& damage) override;
  void finish(const ExportSummary& summary) override;

  // The reports left out as sent before.
  std::uint64_t skipped() const { return skipped_; }
  // The reports before the start sent again for their corrections.
  std::uint64_t resent() const { return resent_; }

 private:
  // Hands a report on to the format by `pass`, or leaves it out.
  template <typename Pass>
  void pass(const ReadReport& report, const Amendments* amendments, Pass pass);
  // Whether a report before the start has a correction the server lacks.
  bool newlyCorrected(const Amendments* amendments) const;
  std::uint64_t from_;
  ConfirmedPart& confirmed_;
  ExportFormat& format_;
  std::uint64_t skipped_ = 0;
  bool resendCorrected_ = false;
  std::uint64_t correctionsSeen_ = 0;
  std::uint64_t resent_ = 0;
};

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_FHIR_SEND_STATE_H_
