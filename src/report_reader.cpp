#include "report_reader.h"

#include <algorithm>

#include "criteria.h"
#include "report.h"

namespace voruvezirud {

namespace {

// The classic C locale's whitespace, which ends a typed word.
constexpr bool isSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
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

// Walks the input once. Positions are offsets in the input; the window keeps
// the bytes of the report at hand, from its start on.
class Reader {
 public:
  Reader(ByteSource& source, const WordDecoder& decoder, ReportSink& sink,
         DigestFunction digest)
      : window_(source), decoder_(decoder), sink_(sink), digest_(digest) {}

  void run();

 private:
  std::uint64_t findStart(std::uint64_t from);
  bool parse(std::uint64_t start, ReadReport& report, std::uint64_t& end,
             Mismatch& mismatch);
  bool matchText(std::uint64_t pos, const std::string& text,
                 Mismatch& mismatch);
  bool matches(std::uint64_t pos, const std::string& text);
  std::uint64_t wordEnd(std::uint64_t pos, std::uint64_t limit);
  void check(ReadReport& report, const TypedSpots& spots);
  void addProblem(ReadReport& report, std::uint64_t offset, std::string what);

  InputWindow window_;
  const WordDecoder& decoder_;
  ReportSink& sink_;
  DigestFunction digest_;
};

// The offset of the next report's start from `from` on, or the input's end.
std::uint64_t Reader::findStart(std::uint64_t from) {
  const std::string_view start = startText();
  std::uint64_t pos = from;
  for (;;) {
    const std::size_t hit = window_.view(pos, window_.end()).find(start);
    if (hit != std::string_view::npos) return pos + hit;
    // A start may straddle the end of what is held.
    const std::uint64_t tail = start.size() - 1;
    pos = std::max(pos, window_.end() > tail ? window_.end() - tail : 0);
    window_.release(pos);
    if (!window_.extend()) return window_.end();
  }
}

bool Reader::matches(std::uint64_t pos, const std::string& text) {
  return window_.ensure(pos + text.size()) &&
         window_.view(pos, pos + text.size()) == text;
}

// On a mismatch, names the rest of the text from its first differing byte.
bool Reader::matchText(std::uint64_t pos, const std::string& text,
                       Mismatch& mismatch) {
  if (matches(pos, text)) return true;
  const std::string_view held = window_.view(pos, pos + text.size());
  std::size_t same = 0;
  while (same < held.size() && held[same] == text[same]) ++same;
  mismatch.at = pos + same;
  mismatch.expected = "expected \"" + quoteExpected(text.substr(same)) + "\"";
  return false;
}

// The end of the maximal run of non-whitespace bytes from pos, or `limit`
// when the run goes on that far (pos itself when it is past `limit`).
std::uint64_t Reader::wordEnd(std::uint64_t pos, std::uint64_t limit) {
  for (;;) {
    const std::string_view held = window_.view(pos, limit);
    const auto space = std::find_if(held.begin(), held.end(), [](char c) {
      return isSpace(static_cast<unsigned char>(c));
    });
    pos += static_cast<std::uint64_t>(space - held.begin());
    if (space != held.end() || pos >= limit || !window_.extend()) return pos;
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
          char c = 0;
          report.crlf = window_.byteAt(brk, c) && c == '\r';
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
        if (!window_.ensure(pos + 1)) {
          mismatch = {pos, "expected a word"};
          return false;
        }
        // The report's words must end within kMaxReportBytes of its start,
        // wherever the limit falls: in a word, or before it in a fixed text.
        const std::uint64_t limit = start + kMaxReportBytes;
        const std::uint64_t stop = wordEnd(pos, limit + 1);
        if (stop > limit) {
          mismatch.at = pos;
          mismatch.expected = std::string("its ") + wordName(piece.kind) +
                              " takes it past " +
                              std::to_string(kMaxReportBytes >> 20) + " MiB";
          mismatch.tooLong = true;
          return false;
        }
        const std::string_view word = window_.view(pos, stop);
        wordField(piece.kind, report.record)->assign(word.data(), word.size());
        spots[spot++] = pos;
        pos = stop;
        break;
      }
      case PieceKind::kAnswer: {
        char answer = 0;
        if (!window_.byteAt(pos, answer) ||
            isSpace(static_cast<unsigned char>(answer))) {
          mismatch = {pos, "expected an answer"};
          return false;
        }
        report.record.answers[piece.criterion] = answer;
        spots[spot++] = pos;
        pos += 1;
        break;
      }
      case PieceKind::kTally: {
        // The byte at an offset when it is a digit, else -1.
        const auto digitAt = [this](std::uint64_t offset) {
          char c = 0;
          return window_.byteAt(offset, c) && c >= '0' && c <= '9' ? c - '0'
                                                                   : -1;
        };
        std::uint64_t p = pos;
        char sign = 0;
        const bool negative = window_.byteAt(p, sign) && sign == '-';
        if (negative) ++p;
        long long value = 0;
        const std::uint64_t digits = p;
        // More digits than any tally has are damage, not a huge score.
        for (int d = digitAt(p); d >= 0 && p - digits < 9; d = digitAt(p)) {
          value = value * 10 + d;
          ++p;
        }
        // The writer's plain decimal only: "04" or "-0" is an edited score.
        const bool plain = p - digits == 1 || (p > digits && digitAt(digits) != 0);
        if (!plain || (negative && value == 0) || digitAt(p) >= 0) {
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
    const std::string_view bytes = window_.view(start, end);
    report.digest = digest_(report.crlf ? withLfLineEnds(bytes) : bytes);
  }
  check(report, spots);
  return true;
}

void Reader::addProblem(ReadReport& report, std::uint64_t offset,
                        std::string what) {
  report.problems.push_back(std::move(what));
  report.problemPlaces.push_back(window_.placeAt(offset));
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
  std::uint64_t number = 0;
  std::uint64_t from = 0;
  // Whether the bytes from `from` to the next start belong to no report:
  // not so after a damaged report, whose rest is skipped.
  bool stray = true;
  for (;;) {
    window_.release(from);
    const SourcePlace strayPlace = window_.placeAt(from);
    const std::uint64_t start = findStart(from);
    if (stray && start > from) {
      sink_.damage({strayPlace, strayBytes(start - from)});
    }
    if (start == window_.end() && !window_.ensure(start + 1)) return;
    window_.release(start);
    ReadReport report;
    report.number = ++number;
    const SourcePlace place = window_.placeAt(start);
    report.line = place.line;
    report.offset = place.offset;
    std::uint64_t end = 0;
    Mismatch mismatch;
    if (parse(start, report, end, mismatch)) {
      sink_.report(report);
      from = end;
      stray = true;
    } else {
      sink_.damage({window_.placeAt(mismatch.at),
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
