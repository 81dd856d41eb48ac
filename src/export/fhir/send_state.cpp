#include "export/fhir/send_state.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/input_file.h"
#include "platform/messages.h"
#include "platform/output_file.h"
#include "platform/sha256_stream.h"

namespace voruvezirud {
namespace {

constexpr char kFirstLine[] = "voruvezirud-export send state 1";
constexpr char kServer[] = "server ";
constexpr char kBytes[] = "sent-bytes ";
constexpr char kDigest[] = "sent-sha256 ";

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

std::string stateText(const SendState& state) {
  return std::string(kFirstLine) + "\n" + kServer + state.server + "\n" +
         kBytes + std::to_string(state.sentBytes) + "\n" + kDigest +
         hexDigits(state.sentDigest) + "\n";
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
  std::string_view server, bytes, digest;
  SendState parsed;
  if (!text.empty() || lines.size() != 4 || lines[0] != kFirstLine ||
      !valueAfter(lines[1], kServer, &server) ||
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
  std::error_code error;
  *found =
      std::filesystem::status(std::filesystem::u8path(path), error).type() !=
      std::filesystem::file_type::not_found;
  if (!*found) return true;
  // The reason follows the file's name in a message: "NAME cannot be read:
  // the system's reason".
  std::string reason;
  const std::unique_ptr<InputFile> file = InputFile::open(path, &reason, [] {});
  if (!file) {
    *err = "cannot be read: " + reason;
    return false;
  }
  std::string text(kMaxStateBytes + 1, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const std::size_t read = file->read(text.data() + size, text.size() - size);
    if (read == 0) break;
    size += read;
  }
  if (!file->error().empty()) {
    *err = "cannot be read: " + file->error();
    return false;
  }
  if (size > kMaxStateBytes) {
    *err = "holds no state that this exporter wrote";
    return false;
  }
  text.resize(size);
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

bool hashFilePart(const std::string& path, std::uint64_t from, std::uint64_t to,
                  Sha256Stream* stream, std::string* err) {
  std::string reason;
  const std::unique_ptr<InputFile> file = InputFile::open(path, &reason, [] {});
  if (!file) {
    *err = reason;
    return false;
  }
  std::vector<char> block(1 << 20);
  std::uint64_t done = 0;
  while (done < to) {
    const std::uint64_t left = (done < from ? from : to) - done;
    const std::size_t want =
        left < block.size() ? static_cast<std::size_t>(left) : block.size();
    const std::size_t read = file->read(block.data(), want);
    if (read == 0) break;
    if (done >= from) stream->add(std::string_view(block.data(), read));
    done += read;
  }
  if (!file->error().empty()) {
    *err = file->error();
    return false;
  }
  if (done < to) {
    *err = "is shorter than the part that was sent";
    return false;
  }
  return true;
}

SendStart startOfSend(const std::string& path, const std::string& server,
                      const std::string& statePath) {
  const std::string shownState = shownFileName(statePath);
  SendState state;
  bool found = false;
  std::string reason;
  if (!readState(statePath, &state, &found, &reason)) {
    return {0, shownState + " " + reason + ": sending the whole file", nullptr};
  }
  if (!found) {
    return {0, shownState + " does not exist yet: sending the whole file",
            nullptr};
  }
  if (state.server != server) {
    return {0,
            shownState + " is for another server (" +
                shownFileName(state.server) + "): sending the whole file",
            nullptr};
  }
  auto sent = std::make_unique<Sha256Stream>();
  const std::string sentPart =
      "the first " + std::to_string(state.sentBytes) + " bytes";
  if (!hashFilePart(path, 0, state.sentBytes, sent.get(), &reason) ||
      sent->digest() != state.sentDigest) {
    return {0,
            sentPart + ", which " + shownState +
                " says were sent, have changed (the file was replaced, "
                "edited or rotated): sending the whole file",
            nullptr};
  }
  return {state.sentBytes,
          sentPart + " were sent before, as " + shownState +
              " says: sending only the reports after them",
          std::move(sent)};
}

bool stateAfter(const std::string& path, const std::string& server,
                SendStart& start, std::uint64_t end, SendState* state,
                std::string* err) {
  if (!start.sent) {
    start.sent = std::make_unique<Sha256Stream>();
    start.from = 0;
  }
  if (!hashFilePart(path, start.from, end, start.sent.get(), err)) {
    return false;
  }
  state->server = server;
  state->sentBytes = end;
  state->sentDigest = start.sent->digest();
  return true;
}

SentPart::SentPart(std::uint64_t from, const SplitCounts& counts,
                   BundleSink& sender)
    : from_(from), counts_(counts), sender_(sender) {}

void SentPart::setFormat(ExportFormat& format) {
  format_ = &format;
  // The format's partial handler is this one's.
  format.setPartialHandler(
      [this](const ReadReport& report, const std::string& what) {
        partlyWritten(report, what);
      });
}

void SentPart::add(const ReadReport& report) {
  if (report.place.offset < from_) {
    ++skipped_;
    return;
  }
  // Past a report that will never be confirmed, none after it matters.
  const bool tracked = !leftOut_ && !counts_.stopped;
  if (tracked) pending_.push_back({report.number, report.place.offset});
  const std::uint64_t tooLarge = counts_.tooLarge;
  format_->add(report);
  if (tracked && counts_.tooLarge > tooLarge) {
    leftOut_ = true;
    leftOutAt_ = report.place.offset;
  }
}

void SentPart::problem(const SourcePlace& place, const std::string& sentence) {
  format_->problem(place, sentence);
}

void SentPart::finish(const ExportSummary& summary) {
  format_->finish(summary);
  // Every Bundle was confirmed: what is still pending went into none, as a
  // copy of a report that one did hold.
  if (!counts_.stopped) pending_.clear();
}

bool SentPart::take(const Bundle& bundle) {
  if (!sender_.take(bundle)) return false;
  const std::uint64_t last =
      bundle.reports.empty() ? 0 : bundle.reports.back().number;
  while (!pending_.empty() && pending_.front().number <= last) {
    pending_.pop_front();
  }
  return true;
}

std::uint64_t SentPart::confirmedEnd(std::uint64_t bytesRead) const {
  std::uint64_t end = bytesRead;
  if (!pending_.empty()) end = pending_.front().offset;
  if (leftOut_ && leftOutAt_ < end) end = leftOutAt_;
  return end < from_ ? from_ : end;
}

}  // namespace voruvezirud
