#include "export/fhir/send_state.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/input_file.h"
#include "platform/lock_wait.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/private_files.h"
#include "platform/sha256_stream.h"

namespace voruvezirud {
namespace {

constexpr char kFirstLine[] = "voruvezirud-export send state 1";
constexpr char kServer[] = "server ";
constexpr char kBytes[] = "sent-bytes ";
constexpr char kDigest[] = "sent-sha256 ";
constexpr char kCorrectionsBytes[] = "corrections-bytes ";
constexpr char kCorrectionsDigest[] = "corrections-sha256 ";

// The line's value after its key, or false when the line has another key.
bool valueAfter(std::string_view line, std::string_view key,
                std::string_view* value) {
  if (line.substr(0, key.size()) != key) return false;
  *value = line.substr(key.size());
  return true;
}

bool parseDigest(std::string_view hex, Sha256Digest* digest) {
  if (hex.size() != 2 * digest->size()) return false;
  for (std::size_t k = 0; k < digest->size(); ++k) {
    unsigned value = 0;
    for (const char c : hex.substr(2 * k, 2)) {
      const int nibble = c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                : -1;
      if (nibble < 0) return false;
      value = value << 4u | static_cast<unsigned>(nibble);
    }
    (*digest)[k] = static_cast<unsigned char>(value);
  }
  return true;
}

bool parseCount(std::string_view digits, std::uint64_t* count) {
  if (digits.empty() || digits.size() > 19 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  *count = 0;
  for (const char c : digits) {
    *count = *count * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

void setCorrectionsPart(std::string_view corrections, SendState* state) {
  // A last line without its end may still be on its way.
  const std::size_t end = corrections.rfind('\n');
  const std::string_view whole = end == std::string_view::npos
                                     ? std::string_view()
                                     : corrections.substr(0, end + 1);
  state->correctionsBytes = whole.size();
  state->correctionsDigest = sha256(whole);
}

std::string stateText(const SendState& state) {
  return std::string(kFirstLine) + "\n" + kServer + state.server + "\n" +
         kBytes + std::to_string(state.sentBytes) + "\n" + kDigest +
         hexDigits(state.sentDigest) + "\n" + kCorrectionsBytes +
         std::to_string(state.correctionsBytes) + "\n" + kCorrectionsDigest +
         hexDigits(state.correctionsDigest) + "\n";
}

bool parseState(std::string_view text, SendState* state, std::string* err) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  std::string_view server, bytes, digest, fixedBytes, fixedDigest;
  SendState parsed;
  // An earlier version wrote no corrections' lines.
  const bool corrections = lines.size() == 6;
  if (corrections && (!valueAfter(lines[4], kCorrectionsBytes, &fixedBytes) ||
                      !valueAfter(lines[5], kCorrectionsDigest, &fixedDigest) ||
                      !parseCount(fixedBytes, &parsed.correctionsBytes) ||
                      !parseDigest(fixedDigest, &parsed.correctionsDigest))) {
    *err = "holds no state that this exporter wrote";
    return false;
  }
  if (!text.empty() || (lines.size() != 4 && !corrections) ||
      lines[0] != kFirstLine || !valueAfter(lines[1], kServer, &server) ||
      !valueAfter(lines[2], kBytes, &bytes) ||
      !valueAfter(lines[3], kDigest, &digest) ||
      !parseCount(bytes, &parsed.sentBytes) ||
      !parseDigest(digest, &parsed.sentDigest)) {
    *err = "holds no state that this exporter wrote";
    return false;
  }
  parsed.server = std::string(server);
  *state = std::move(parsed);
  return true;
}

bool readState(const std::string& path, SendState* state, bool* found,
               std::string* err) {
  // A first send has no state yet; any other failure to open is said.
  *found = !nothingAt(path);
  if (!*found) return true;
  // The reason follows the file's name in a message: "NAME cannot be read:
  // the reason".
  std::string text, reason;
  if (!readRegularFile(path, kMaxStateBytes, &text, &reason)) {
    *err = "cannot be read: " + reason;
    return false;
  }
  if (text.size() > kMaxStateBytes) {
    *err = "holds no state that this exporter wrote";
    return false;
  }
  return parseState(text, state, err);
}

bool writeState(const std::string& path, const SendState& state,
                std::string* err) {
  const std::string notice =
      asStandardErrorText(messageLine(kExporterProgram, shownFileName(path),
                                      "not written: the export was stopped"));
  const std::unique_ptr<OutputFile> file =
      OutputFile::create(path, notice, err);
  if (!file) return false;
  file->stream() << stateText(state);
  return file->commit(err);
}

bool canWriteState(const std::string& path, std::string* err) {
  if (isFolder(path)) {
    *err = "is a folder, not a state file";
    return false;
  }
  // The new file that the state will be written to, made and removed now.
  std::string reason;
  const std::unique_ptr<OutputFile> probe =
      OutputFile::create(path, std::string(), &reason);
  if (!probe) {
    *err = "cannot be written: " + reason;
    return false;
  }
  probe->discard();
  return true;
}

std::string stateLockPath(const std::string& statePath) {
  return statePath + ".lock";
}

std::unique_ptr<LockFile> lockState(const std::string& statePath, int seconds,
                                    const std::function<void()>& onWait,
                                    bool* busy, std::string* err) {
  *busy = false;
  std::unique_ptr<LockFile> lock =
      LockFile::open(stateLockPath(statePath), statePath, err);
  if (!lock) return nullptr;
  LockWait wait(onWait, nullptr, std::chrono::seconds(seconds));
  const LockTry taken = lock->take(wait, err);
  if (taken == LockTry::kTaken) return lock;
  *busy = taken == LockTry::kBusy;
  return nullptr;
}

namespace {

// The file's first `count` bytes into the stream; false when it ends
// before them or cannot be read.
bool hashFirst(InputFile& file, std::uint64_t count, Sha256Stream* stream) {
  std::vector<char> block(1 << 20);
  std::uint64_t done = 0;
  while (done < count) {
    const std::uint64_t left = count - done;
    const std::size_t want =
        left < block.size() ? static_cast<std::size_t>(left) : block.size();
    const std::size_t read = file.read(block.data(), want);
    if (read == 0) break;
    stream->add(std::string_view(block.data(), read));
    done += read;
  }
  return done == count && file.error().empty();
}

// A URL as a message shows it: without a user name or password, which an
// older state may hold.
std::string withoutUserinfo(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t host = scheme + 3;
  const std::size_t end = url.find_first_of("/?#", host);
  const std::size_t at =
      url.rfind('@', end == std::string::npos ? url.size() : end - 1);
  if (at == std::string::npos || at < host) return url;
  return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace

namespace {

// How much of the corrections the server has: the state's part when the
// file still starts with it.
std::uint64_t correctionsSeen(const SendState& state,
                              std::string_view corrections) {
  if (state.correctionsBytes > corrections.size()) return 0;
  const std::size_t count = static_cast<std::size_t>(state.correctionsBytes);
  return sha256(corrections.substr(0, count)) == state.correctionsDigest
             ? state.correctionsBytes
             : 0;
}

}  // namespace

SendStart startOfSend(InputFile& file, const std::string& server,
                      const std::string& statePath,
                      std::string_view corrections) {
  const std::string shownState = shownFileName(statePath);
  SendState state;
  bool found = false;
  std::string reason;
  if (!readState(statePath, &state, &found, &reason)) {
    return {0, shownState + " " + reason + ": sending the whole file", nullptr,
            std::string()};
  }
  if (!found) {
    return {0, shownState + " does not exist yet: sending the whole file",
            nullptr, std::string()};
  }
  if (state.server != server) {
    return {0,
            shownState + " is for another server (" +
                shownFileName(withoutUserinfo(state.server)) +
                "): sending the whole file",
            nullptr, std::string()};
  }
  auto sent = std::make_unique<Sha256Stream>();
  const std::string sentPart =
      "the first " + std::to_string(state.sentBytes) + " bytes";
  const bool same = hashFirst(file, state.sentBytes, sent.get()) &&
                    sent->digest() == state.sentDigest;
  if (!file.rewind(&reason)) return {0, std::string(), nullptr, reason};
  if (!same) {
    return {0,
            sentPart + ", which " + shownState +
                " says were sent, have changed (the file was replaced, "
                "edited or rotated): sending the whole file",
            nullptr, std::string()};
  }
  const std::uint64_t seen = correctionsSeen(state, corrections);
  SendState now;
  setCorrectionsPart(corrections, &now);
  return {state.sentBytes,
          sentPart + " were sent before, as " + shownState +
              " says: sending only the reports after them" +
              (seen < now.correctionsBytes
                   ? " and those before that a new correction is about"
                   : ""),
          std::move(sent), std::string(), seen};
}

SentBytes::SentBytes(ByteSource& file, SendStart& start)
    : file_(file), hash_(std::move(start.sent)), hashed_(start.from) {
  if (!hash_) {
    hash_ = std::make_unique<Sha256Stream>();
    hashed_ = 0;
  }
}

std::size_t SentBytes::read(char* data, std::size_t size) {
  const std::size_t got = file_.read(data, size);
  // Only the bytes between the hashed part and the limit are held.
  const std::uint64_t from = read_ > hashed_ ? read_ : hashed_;
  const std::uint64_t to = read_ + got < limit_ ? read_ + got : limit_;
  if (to > from) {
    held_.append(data + (from - read_), static_cast<std::size_t>(to - from));
  }
  read_ += got;
  return got;
}

void SentBytes::confirm(std::uint64_t offset) {
  if (offset > limit_) offset = limit_;
  if (offset <= hashed_) return;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(offset - hashed_, held_.size()));
  hash_->add(std::string_view(held_.data(), count));
  held_.erase(0, count);
  hashed_ += count;
}

void SentBytes::limit(std::uint64_t offset) {
  if (offset >= limit_) return;
  limit_ = offset < hashed_ ? hashed_ : offset;
  const std::uint64_t keep = limit_ - hashed_;
  if (held_.size() > keep) held_.resize(static_cast<std::size_t>(keep));
}

SendState SentBytes::stateAt(const std::string& server, std::uint64_t end) {
  confirm(end);
  SendState state;
  state.server = server;
  state.sentBytes = hashed_;
  state.sentDigest = hash_->digest();
  return state;
}

ConfirmedPart::ConfirmedPart(std::uint64_t from, BundleSink& sender,
                             SentBytes* bytes)
    : from_(from), sender_(sender), bytes_(bytes) {}

void ConfirmedPart::noteConfirmed() {
  if (bytes_ == nullptr) return;
  // Nothing after a report that will never be confirmed is hashed.
  if (leftOut_ || stopped_) {
    bytes_->limit(confirmedEnd(UINT64_MAX));
  } else if (!pending_.empty()) {
    bytes_->confirm(pending_.front().offset);
  }
}

void ConfirmedPart::handing(const ReadReport& report) {
  resending_ = false;
  tracked_ = !leftOut_ && !stopped_;
  if (tracked_) pending_.push_back({report.number, report.place.offset});
}

void ConfirmedPart::handed() {
  tracked_ = false;
  noteConfirmed();
}

void ConfirmedPart::resending(const ReadReport& report) {
  resending_ = true;
  tracked_ = false;
  if (stopped_) resentFailed_ = true;
  resentWaiting_.push_back(report.number);
}

void ConfirmedPart::tooLarge(const ReadReport& report) {
  if (resending_) {
    resentFailed_ = true;
  } else if (tracked_) {
    leftOut_ = true;
    leftOutAt_ = report.place.offset;
  }
}

void ConfirmedPart::damageRead(std::uint64_t from) {
  if (endsInDamage_) return;
  endsInDamage_ = true;
  damageFrom_ = from;
}

void ConfirmedPart::formatFinished() {
  if (stopped_) return;
  pending_.clear();
  resentWaiting_.clear();
}

bool ConfirmedPart::take(const Bundle& bundle) {
  if (!sender_.take(bundle)) {
    if (!resentWaiting_.empty()) resentFailed_ = true;
    if (bytes_ != nullptr) {
      bytes_->limit(pending_.empty() ? from_ : pending_.front().offset);
    }
    stopped_ = true;
    return false;
  }
  const std::uint64_t last =
      bundle.reports.empty() ? 0 : bundle.reports.back().number;
  while (!pending_.empty() && pending_.front().number <= last) {
    pending_.pop_front();
  }
  while (!resentWaiting_.empty() && resentWaiting_.front() <= last) {
    resentWaiting_.pop_front();
  }
  noteConfirmed();
  return true;
}

bool ConfirmedPart::finish() {
  if (!sender_.finish()) stopped_ = true;
  return !stopped_;
}

std::uint64_t ConfirmedPart::confirmedEnd(std::uint64_t bytesRead) const {
  std::uint64_t end = bytesRead;
  if (!pending_.empty()) end = pending_.front().offset;
  if (leftOut_ && leftOutAt_ < end) end = leftOutAt_;
  // Damage at the end may be a report that is still being copied: the
  // next send reads it again.
  if (endsInDamage_ && damageFrom_ < end) end = damageFrom_;
  return end < from_ ? from_ : end;
}

SentFilter::SentFilter(std::uint64_t from, ConfirmedPart& confirmed,
                       ExportFormat& format)
    // The filter tells of nothing itself; the format it feeds was made
    // with the run's notices.
    : ExportFormat(unheardNotices()),
      from_(from),
      confirmed_(confirmed),
      format_(format) {}

void SentFilter::resendCorrectedFrom(std::uint64_t offset) {
  resendCorrected_ = true;
  correctionsSeen_ = offset;
}

bool SentFilter::newlyCorrected(const Amendments* amendments) const {
  return resendCorrected_ && amendments != nullptr && amendments->named &&
         amendments->newestLine >= correctionsSeen_;
}

void SentFilter::add(const ReadReport& report) {
  pass(report, nullptr, [this, &report] { format_.add(report); });
}

void SentFilter::addCorrected(const ReadReport& report,
                              const Amendments& amendments) {
  pass(report, &amendments, [this, &report, &amendments] {
    format_.addCorrected(report, amendments);
  });
}

void SentFilter::voided(const ReadReport& report,
                        const Amendments& amendments) {
  // Out of the counts, so not counted as skipped either.
  if (report.end <= from_ && !newlyCorrected(&amendments)) {
    confirmed_.reportRead();
    return;
  }
  pass(report, &amendments,
       [this, &report, &amendments] { format_.voided(report, amendments); });
}

template <typename Pass>
void SentFilter::pass(const ReadReport& report, const Amendments* amendments,
                      Pass pass) {
  confirmed_.reportRead();
  if (report.end <= from_) {
    if (newlyCorrected(amendments)) {
      ++resent_;
      confirmed_.resending(report);
      pass();
    } else {
      ++skipped_;
    }
    return;
  }
  confirmed_.handing(report);
  pass();
  confirmed_.handed();
}

void SentFilter::distinctClients(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  format_.distinctClients(pairs);
}

void SentFilter::problem(const SourcePlace& place,
                         const std::string& sentence) {
  format_.problem(place, sentence);
}

void SentFilter::damaged(const Damage& damage) {
  confirmed_.damageRead(damage.from);
  format_.damaged(damage);
}

void SentFilter::finish(const ExportSummary& summary) {
  format_.finish(summary);
  confirmed_.formatFinished();
}

}  // namespace voruvezirud
