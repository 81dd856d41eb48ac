#include "report_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "criteria.h"
#include "report.h"

namespace voruvezirud {

namespace {

// A small input gets a small buffer; a large one a larger buffer, so that
// it takes few reads.
constexpr std::size_t kFirstBuffer = 16 * 1024;
constexpr std::size_t kLargeBuffer = 256 * 1024;
// Less room than this after dropping the old bytes, and the buffer grows.
constexpr std::size_t kLeastRead = 4 * 1024;

// The classic C locale's whitespace, which ends a typed word.
constexpr bool isSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Counts line feeds eight bytes at a time: this runs over every byte of the
// input, and a byte-wise count costs as much as all the rest of the reading.
std::uint64_t countLineFeeds(const char* begin, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  std::uint64_t count = 0;
  for (; end - begin >= 8; begin += 8) {
    std::uint64_t word;
    std::memcpy(&word, begin, 8);
    const std::uint64_t x = word ^ (kOnes * '\n');
    // The high bit of each byte that is zero in x, and of no other.
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    // Adds up the eight flags in the top byte.
    count += ((zero >> 7) * kOnes) >> 56;
  }
  for (; begin != end; ++begin) count += *begin == '\n';
  return count;
}

// A fixed text in both of the line ends a report may have.
struct FixedText {
  std::string lf;
  std::string crlf;
  // Bytes before the first line break: where a report's line end is told.
  std::size_t beforeBreak;
};

FixedText fixedText(std::string_view text) {
  FixedText fixed{std::string(text), {}, text.find('\n')};
  for (char c : text) {
    if (c == '\n') fixed.crlf += '\r';
    fixed.crlf += c;
  }
  return fixed;
}

// Every fixed text the reader compares, taken from the tables that write
// them: per layout piece its text or criterion form, and per band its
// verdict line.
struct ReaderTexts {
  std::array<FixedText, std::tuple_size<ReportLayout>::value> pieces;
  std::array<FixedText, std::tuple_size<VerdictTable>::value> verdicts;
};

const ReaderTexts& readerTexts() {
  static const ReaderTexts texts = [] {
    ReaderTexts made;
    for (std::size_t i = 0; i < kReportLayout.size(); ++i) {
      const ReportPiece& piece = kReportLayout[i];
      if (piece.kind == PieceKind::kText) {
        made.pieces[i] = fixedText(piece.text);
      } else if (piece.kind == PieceKind::kCriterion) {
        made.pieces[i] = fixedText(kCriteria[piece.criterion].reportForm);
      }
    }
    for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
      made.verdicts[b] = fixedText(kVerdictTable[b].verdictLine);
    }
    return made;
  }();
  return texts;
}

// The text that starts every report.
std::string_view startText() { return kReportLayout[0].text; }

// What bytes outside every report are called in a message.
std::string strayBytes(std::uint64_t count) {
  if (count == 1) return "1 byte that belongs to no report";
  return std::to_string(count) + " bytes that belong to no report";
}

// What a word's name is in a message.
const char* wordName(PieceKind kind) {
  switch (kind) {
    case PieceKind::kTodaysDate:
      return "assessment date";
    case PieceKind::kFirstName:
      return "first name";
    case PieceKind::kLastName:
      return "last name";
    default:
      return "date of birth";
  }
}

std::string* wordField(PieceKind kind, AssessmentRecord& record) {
  switch (kind) {
    case PieceKind::kTodaysDate:
      return &record.todaysDate;
    case PieceKind::kFirstName:
      return &record.firstName;
    case PieceKind::kLastName:
      return &record.lastName;
    case PieceKind::kDateOfBirth:
      return &record.dateOfBirth;
    default:
      return nullptr;
  }
}

// Where each typed piece of a report starts: the four words, the answers,
// the score and the verdict line, in the report's order.
using TypedSpots = std::array<std::uint64_t, 4 + kCriterionCount + 2>;

// Where a report stopped matching its layout.
struct Mismatch {
  std::uint64_t at = 0;
  std::string expected;
  // Whole as far as it goes, but longer than kMaxReportBytes.
  bool tooLong = false;
};

// Walks the input once. Positions are offsets in the input; the buffer holds
// the bytes from `keep_` (the report at hand) on.
class Reader {
 public:
  Reader(ByteSource& source, const WordDecoder& decoder, ReportSink& sink,
         DigestFunction digest)
      : source_(source), decoder_(decoder), sink_(sink), digest_(digest) {}

  void run();

 private:
  bool ensure(std::uint64_t end);
  bool refill();
  std::uint64_t bufferEnd() const { return base_ + length_; }
  const char* at(std::uint64_t offset) const {
    return buffer_.get() + (offset - base_);
  }
  SourcePlace placeAt(std::uint64_t offset);
  std::uint64_t findStart(std::uint64_t from);
  bool parse(std::uint64_t start, ReadReport& report, std::uint64_t& end,
             Mismatch& mismatch);
  bool matchText(std::uint64_t pos, const std::string& text,
                 Mismatch& mismatch);
  bool matches(std::uint64_t pos, const std::string& text);
  std::uint64_t wordEnd(std::uint64_t pos, std::uint64_t limit);
  void check(ReadReport& report, const TypedSpots& spots);
  void addProblem(ReadReport& report, std::uint64_t offset, std::string what);

  ByteSource& source_;
  const WordDecoder& decoder_;
  ReportSink& sink_;
  DigestFunction digest_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t keep_ = 0;
  bool ended_ = false;
  // The line of one known offset, from which others are counted.
  std::uint64_t markOffset_ = 0;
  std::uint64_t markLine_ = 1;
};

// Reads on until the buffer reaches `end`; false when the input ends first.
bool Reader::ensure(std::uint64_t end) {
  while (bufferEnd() < end) {
    if (!refill()) return false;
  }
  return true;
}

// Drops what is before `keep_` and reads one more chunk.
bool Reader::refill() {
  if (ended_) return false;
  if (markOffset_ < keep_) placeAt(keep_);
  if (keep_ > base_) {
    const std::size_t drop = static_cast<std::size_t>(keep_ - base_);
    std::memmove(buffer_.get(), buffer_.get() + drop, length_ - drop);
    length_ -= drop;
    base_ = keep_;
  }
  const bool large = base_ > 4 * capacity_ && capacity_ < kLargeBuffer;
  if (capacity_ - length_ < kLeastRead || large) {
    // Past the large size it grows only for a report with huge words.
    const std::size_t grown = std::max(2 * capacity_, length_ + kLeastRead);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (length_ > 0) std::memcpy(bigger.get(), buffer_.get(), length_);
    buffer_ = std::move(bigger);
    capacity_ = grown;
  }
  const std::size_t got =
      source_.read(buffer_.get() + length_, capacity_ - length_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  length_ += got;
  return true;
}

// Lines are counted between places asked for, never twice in a row.
SourcePlace Reader::placeAt(std::uint64_t offset) {
  if (offset >= markOffset_) {
    markLine_ += countLineFeeds(at(markOffset_), at(offset));
  } else {
    markLine_ -= countLineFeeds(at(offset), at(markOffset_));
  }
  markOffset_ = offset;
  return {markLine_, offset};
}

// The offset of the next report's start from `from` on, or the input's end.
std::uint64_t Reader::findStart(std::uint64_t from) {
  const std::string_view start = startText();
  std::uint64_t pos = from;
  for (;;) {
    const char* begin = at(pos);
    const char* end = at(bufferEnd());
    while (end - begin >= static_cast<std::ptrdiff_t>(start.size())) {
      const void* hit =
          std::memchr(begin, start[0], static_cast<std::size_t>(end - begin));
      if (hit == nullptr) break;
      begin = static_cast<const char*>(hit);
      if (static_cast<std::size_t>(end - begin) < start.size()) break;
      if (std::memcmp(begin, start.data(), start.size()) == 0) {
        return pos + static_cast<std::uint64_t>(begin - at(pos));
      }
      ++begin;
    }
    // A start may straddle the end of what is buffered.
    const std::uint64_t tail = start.size() - 1;
    pos = std::max(pos, bufferEnd() > tail ? bufferEnd() - tail : 0);
    keep_ = std::max(keep_, pos);
    if (!refill()) return bufferEnd();
  }
}

bool Reader::matches(std::uint64_t pos, const std::string& text) {
  return ensure(pos + text.size()) &&
         std::memcmp(at(pos), text.data(), text.size()) == 0;
}

// On a mismatch, names the rest of the text from its first differing byte.
bool Reader::matchText(std::uint64_t pos, const std::string& text,
                       Mismatch& mismatch) {
  if (matches(pos, text)) return true;
  const std::size_t have = static_cast<std::size_t>(
      std::min<std::uint64_t>(text.size(), bufferEnd() - pos));
  std::size_t same = 0;
  while (same < have && at(pos)[same] == text[same]) ++same;
  mismatch.at = pos + same;
  mismatch.expected = "expected \"" + quoteExpected(text.substr(same)) + "\"";
  return false;
}

// The end of the maximal run of non-whitespace bytes from pos, or `limit`
// when the run goes on that far.
std::uint64_t Reader::wordEnd(std::uint64_t pos, std::uint64_t limit) {
  for (;;) {
    const char* p = at(pos);
    const char* end = at(std::min(bufferEnd(), limit));
    while (p != end && !isSpace(static_cast<unsigned char>(*p))) ++p;
    pos += static_cast<std::uint64_t>(p - at(pos));
    if (p != end || pos == limit || !refill()) return pos;
  }
}

// Walks the layout from a report's start; the bytes stay buffered from there.
bool Reader::parse(std::uint64_t start, ReadReport& report, std::uint64_t& end,
                   Mismatch& mismatch) {
  const ReaderTexts& texts = readerTexts();
  // For the messages about the typed pieces.
  TypedSpots spots{};
  std::size_t spot = 0;
  bool decided = false;
  std::uint64_t pos = start;
  for (std::size_t i = 0; i < kReportLayout.size(); ++i) {
    const ReportPiece& piece = kReportLayout[i];
    switch (piece.kind) {
      case PieceKind::kText:
      case PieceKind::kCriterion: {
        const FixedText& text = texts.pieces[i];
        if (!decided && text.beforeBreak != std::string::npos) {
          // The first line break tells the line end of the whole report.
          const std::uint64_t brk = pos + text.beforeBreak;
          report.crlf = ensure(brk + 1) && *at(brk) == '\r';
          decided = true;
        }
        if (!matchText(pos, report.crlf ? text.crlf : text.lf, mismatch)) {
          return false;
        }
        pos += (report.crlf ? text.crlf : text.lf).size();
        break;
      }
      case PieceKind::kTodaysDate:
      case PieceKind::kFirstName:
      case PieceKind::kLastName:
      case PieceKind::kDateOfBirth: {
        if (!ensure(pos + 1)) {
          mismatch = {pos, "expected a word"};
          return false;
        }
        const std::uint64_t limit = start + kMaxReportBytes;
        const std::uint64_t stop = wordEnd(pos, limit);
        if (stop == limit) {
          mismatch.at = pos;
          mismatch.expected = std::string("its ") + wordName(piece.kind) +
                              " takes it past " +
                              std::to_string(kMaxReportBytes >> 20) + " MiB";
          mismatch.tooLong = true;
          return false;
        }
        wordField(piece.kind, report.record)
            ->assign(at(pos), static_cast<std::size_t>(stop - pos));
        spots[spot++] = pos;
        pos = stop;
        break;
      }
      case PieceKind::kAnswer:
        if (!ensure(pos + 1) || isSpace(static_cast<unsigned char>(*at(pos)))) {
          mismatch = {pos, "expected an answer"};
          return false;
        }
        report.record.answers[piece.criterion] = *at(pos);
        spots[spot++] = pos;
        pos += 1;
        break;
      case PieceKind::kTally: {
        std::uint64_t p = pos;
        const bool negative = ensure(p + 1) && *at(p) == '-';
        if (negative) ++p;
        long long value = 0;
        const std::uint64_t digits = p;
        // More digits than any tally has are damage, not a huge score.
        while (ensure(p + 1) && *at(p) >= '0' && *at(p) <= '9' &&
               p - digits < 9) {
          value = value * 10 + (*at(p) - '0');
          ++p;
        }
        // The writer's plain decimal only: "04" or "-0" is an edited score.
        const bool plain =
            p - digits == 1 || (p > digits && *at(digits) != '0');
        if (!plain || (negative && value == 0) ||
            (ensure(p + 1) && *at(p) >= '0' && *at(p) <= '9')) {
          mismatch = {pos, "expected the score"};
          return false;
        }
        report.record.yesTally = static_cast<int>(negative ? -value : value);
        spots[spot++] = pos;
        pos = p;
        break;
      }
      case PieceKind::kVerdictLine: {
        spots[spot++] = pos;
        report.band = nullptr;
        for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
          const FixedText& line = texts.verdicts[b];
          const std::string& want = report.crlf ? line.crlf : line.lf;
          if (matches(pos, want)) {
            report.band = &kVerdictTable[b];
            pos += want.size();
            break;
          }
        }
        // An empty verdict line is what a tally outside every band writes.
        const FixedText& next = texts.pieces[i + 1];
        if (report.band == nullptr &&
            !matches(pos, report.crlf ? next.crlf : next.lf)) {
          mismatch = {pos, "expected a verdict line"};
          return false;
        }
        break;
      }
    }
  }
  end = pos;
  if (digest_ != nullptr) {
    const std::string_view bytes(at(start),
                                 static_cast<std::size_t>(end - start));
    report.digest = digest_(report.crlf ? withLfLineEnds(bytes) : bytes);
  }
  check(report, spots);
  return true;
}

void Reader::addProblem(ReadReport& report, std::uint64_t offset,
                        std::string what) {
  report.problems.push_back(std::move(what));
  report.problemPlaces.push_back(placeAt(offset));
}

// Converts the typed pieces and checks the score and the verdict against the
// answers, in the order they stand in the report.
void Reader::check(ReadReport& report, const TypedSpots& spots) {
  report.clientIdentity = clientIdentityOf(report.record);
  std::size_t spot = 0;
  std::size_t badAt = 0;
  for (const ReportPiece& piece : kReportLayout) {
    std::string* field = wordField(piece.kind, report.record);
    if (field == nullptr) continue;
    std::string converted;
    if (!decoder_.toUtf8(*field, converted, badAt)) {
      addProblem(report, spots[spot] + badAt,
                 std::string("its ") + wordName(piece.kind) + " is not valid " +
                     decoder_.name());
    }
    *field = std::move(converted);
    ++spot;
  }
  int yes = 0;
  report.complete = true;
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    const char answer = report.record.answers[k];
    yes += answer == 'y';
    report.record.noTally += answer == 'n';
    report.complete = report.complete && answer != kNoAnswer;
    report.answerTexts[k].clear();
    if (!decoder_.toUtf8(std::string_view(&answer, 1), report.answerTexts[k],
                         badAt)) {
      addProblem(report, spots[spot],
                 "its answer to criterion " + std::to_string(k + 1) +
                     " is not valid " + decoder_.name());
    }
    ++spot;
  }
  const int stated = report.record.yesTally;
  if (stated != yes) {
    addProblem(report, spots[spot],
               "it states the score " + std::to_string(stated) + " but has " +
                   std::to_string(yes) + " 'y' answers");
  }
  ++spot;
  if (report.band == nullptr) {
    addProblem(
        report, spots[spot],
        "it has no verdict line for the score " + std::to_string(stated));
  } else if (report.band != bandFor(stated)) {
    addProblem(report, spots[spot],
               "its verdict line is not the one for the score " +
                   std::to_string(stated));
  }
  report.consistent = report.problems.empty();
}

void Reader::run() {
  buffer_.reset(new char[kFirstBuffer]);
  capacity_ = kFirstBuffer;
  std::uint64_t number = 0;
  std::uint64_t from = 0;
  // Whether the bytes from `from` to the next start belong to no report:
  // not so after a damaged report, whose rest is skipped.
  bool stray = true;
  for (;;) {
    keep_ = from;
    const SourcePlace strayPlace = placeAt(from);
    const std::uint64_t start = findStart(from);
    if (stray && start > from) {
      sink_.damage({strayPlace, strayBytes(start - from)});
    }
    if (start == bufferEnd() && !ensure(start + 1)) return;
    keep_ = start;
    ReadReport report;
    report.number = ++number;
    const SourcePlace place = placeAt(start);
    report.line = place.line;
    report.offset = place.offset;
    std::uint64_t end = 0;
    Mismatch mismatch;
    if (parse(start, report, end, mismatch)) {
      sink_.report(report);
      from = end;
      stray = true;
    } else {
      sink_.damage({placeAt(mismatch.at),
                    "report " + std::to_string(number) +
                        (mismatch.tooLong ? " is too long to export: "
                                          : " is damaged: ") +
                        mismatch.expected});
      from = start + startText().size();
      stray = false;
    }
  }
}

// Strict UTF-8: the shortest form only, no surrogates, nothing past
// U+10FFFF.
class Utf8Decoder : public WordDecoder {
 public:
  const std::string& name() const override { return name_; }
  bool toUtf8(std::string_view bytes, std::string& out,
              std::size_t& badAt) const override;

  // The length of the valid sequence at p, or 0.
  static std::size_t sequence(const unsigned char* p, std::size_t left);

 private:
  std::string name_ = "UTF-8";
};

std::size_t Utf8Decoder::sequence(const unsigned char* p, std::size_t left) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

bool Utf8Decoder::toUtf8(std::string_view bytes, std::string& out,
                         std::size_t& badAt) const {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  out.reserve(out.size() + bytes.size());
  bool valid = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII, the common case, are taken whole.
    std::size_t ascii = i;
    while (ascii < bytes.size() && p[ascii] < 0x80) ++ascii;
    out.append(bytes.data() + i, ascii - i);
    i = ascii;
    if (i == bytes.size()) break;
    const std::size_t length = sequence(p + i, bytes.size() - i);
    if (length == 0) {
      if (valid) badAt = i;
      valid = false;
      out += namedByte(p[i]);
      ++i;
    } else {
      out.append(bytes.data() + i, length);
      i += length;
    }
  }
  return valid;
}

}  // namespace

std::size_t StreamSource::read(char* data, std::size_t size) {
  in_.read(data, static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in_.gcount());
}

const WordDecoder& utf8Decoder() {
  static const Utf8Decoder decoder;
  return decoder;
}

void readReports(ByteSource& source, const WordDecoder& decoder,
                 ReportSink& sink, DigestFunction digest) {
  Reader(source, decoder, sink, digest).run();
}

std::string namedByte(unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
}

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8Decoder::sequence(p + i, text.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string clientIdentityOf(const AssessmentRecord& record) {
  std::string identity;
  for (const std::string* word :
       {&record.firstName, &record.lastName, &record.dateOfBirth}) {
    identity += std::to_string(word->size());
    identity += ':';
    identity += *word;
    identity += ',';
  }
  return identity;
}

std::string withControlsNamed(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char next =
        i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (byte < 0x20 || byte == 0x7F) {
      shown += namedByte(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
      shown += namedByte(next);
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string withLfLineEnds(std::string_view bytes) {
  std::string lf;
  lf.reserve(bytes.size());
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') {
      continue;
    }
    lf += bytes[k];
  }
  return lf;
}

std::string quoteExpected(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string quoted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::string one;
    switch (c) {
      case '\n':
        one = "\\n";
        break;
      case '\r':
        one = "\\r";
        break;
      case '\t':
        one = "\\t";
        break;
      case '\\':
        one = "\\\\";
        break;
      case '"':
        one = "\\\"";
        break;
      default:
        one = c < 0x20 || c == 0x7F ? namedByte(c) : std::string(1, text[i]);
    }
    if (quoted.size() + one.size() > kShown) return quoted + "...";
    quoted += one;
  }
  return quoted;
}

}  // namespace voruvezirud
