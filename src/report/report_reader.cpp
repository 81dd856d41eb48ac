#include "report/report_reader.h"

#include <algorithm>

#include "platform/text.h"
#include "report/criteria.h"
#include "report/report.h"

namespace voruvezirud {

namespace {

// A fixed text in both of the line ends a report may have.
struct FixedText {
  std::string lf;
  std::string crlf;
  // Bytes before the first line break: where a report's line end is told.
  std::size_t beforeBreak;
};

FixedText fixedText(std::string_view text) {
  FixedText fixed{std::string(text), {}, text.find('\n')};
  appendWithCrLf(fixed.crlf, text);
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
  return counted(count, "byte that belongs to no report",
                 "bytes that belong to no report");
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

// Where each piece of the report at hand starts, by its index in the layout:
// a message about a piece names the bytes of that very piece, whatever the
// layout's order.
using PieceStarts =
    std::array<std::uint64_t, std::tuple_size<ReportLayout>::value>;

// Where a report stopped matching its layout.
struct Mismatch {
  std::uint64_t at = 0;
  // One sentence: what was expected there, or what takes the report too long.
  std::string sentence;
  // Whole as far as it goes, but longer than kMaxReportBytes.
  bool tooLong = false;
  // How many of the layout's pieces were read whole before it.
  std::size_t pieces = 0;
};

// A report being read: where it starts, where the next piece starts, and
// what has been read of it so far.
struct ReportWalk {
  std::uint64_t start = 0;
  std::uint64_t pos = 0;
  // Whether the report's line end has been told yet.
  bool lineEndKnown = false;
  ReadReport& report;
  Mismatch& mismatch;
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
  bool parsePiece(std::size_t index, ReportWalk& walk);
  bool parseFixed(std::size_t index, ReportWalk& walk);
  bool parseWord(PieceKind kind, ReportWalk& walk);
  bool parseAnswer(std::size_t criterion, ReportWalk& walk);
  bool parseTally(ReportWalk& walk);
  bool parseVerdict(std::size_t index, ReportWalk& walk);
  int digitAt(std::uint64_t offset);
  bool matchText(std::uint64_t pos, const std::string& text,
                 Mismatch& mismatch);
  bool matches(std::uint64_t pos, const std::string& text);
  std::uint64_t wordEnd(std::uint64_t pos, std::uint64_t limit);
  void check(ReadReport& report, const PieceStarts& starts);
  void nameClient(const AssessmentRecord& record, const Mismatch& mismatch,
                  Damage& damage) const;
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
  mismatch.sentence = "expected \"" + quoteExpected(text.substr(same)) + "\"";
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

// Walks the layout from a report's start, one piece at a time; the bytes
// stay in the window from there.
bool Reader::parse(std::uint64_t start, ReadReport& report, std::uint64_t& end,
                   Mismatch& mismatch) {
  PieceStarts starts{};
  ReportWalk walk{start, start, false, report, mismatch};
  for (std::size_t i = 0; i < kReportLayout.size(); ++i) {
    starts[i] = walk.pos;
    if (!parsePiece(i, walk)) {
      mismatch.pieces = i;
      return false;
    }
  }
  end = walk.pos;
  if (digest_ != nullptr) {
    const std::string_view bytes = window_.view(start, end);
    report.digest = digest_(report.crlf ? withLfLineEnds(bytes) : bytes);
  }
  check(report, starts);
  return true;
}

bool Reader::parsePiece(std::size_t index, ReportWalk& walk) {
  const ReportPiece& piece = kReportLayout[index];
  switch (piece.kind) {
    case PieceKind::kText:
    case PieceKind::kCriterion:
      return parseFixed(index, walk);
    case PieceKind::kTodaysDate:
    case PieceKind::kFirstName:
    case PieceKind::kLastName:
    case PieceKind::kDateOfBirth:
      return parseWord(piece.kind, walk);
    case PieceKind::kAnswer:
      return parseAnswer(piece.criterion, walk);
    case PieceKind::kTally:
      return parseTally(walk);
    case PieceKind::kVerdictLine:
      return parseVerdict(index, walk);
  }
  return false;
}

// A fixed text or a criterion's form, in the report's line end.
bool Reader::parseFixed(std::size_t index, ReportWalk& walk) {
  const FixedText& text = readerTexts().pieces[index];
  if (!walk.lineEndKnown && text.beforeBreak != std::string::npos) {
    // The first line break tells the line end of the whole report.
    char c = 0;
    walk.report.crlf =
        window_.byteAt(walk.pos + text.beforeBreak, c) && c == '\r';
    walk.lineEndKnown = true;
  }
  const std::string& want = walk.report.crlf ? text.crlf : text.lf;
  if (!matchText(walk.pos, want, walk.mismatch)) return false;
  walk.pos += want.size();
  return true;
}

// A typed word, which must end within kMaxReportBytes of the report's start,
// wherever the limit falls: in a word, or before it in a fixed text.
bool Reader::parseWord(PieceKind kind, ReportWalk& walk) {
  if (!window_.ensure(walk.pos + 1)) {
    walk.mismatch = {walk.pos, "expected a word"};
    return false;
  }
  const std::uint64_t limit = walk.start + kMaxReportBytes;
  const std::uint64_t stop = wordEnd(walk.pos, limit + 1);
  if (stop > limit) {
    walk.mismatch = {walk.pos,
                     std::string("its ") + wordName(kind) + " takes it past " +
                         std::to_string(kMaxReportBytes >> 20) + " MiB",
                     true};
    return false;
  }
  const std::string_view word = window_.view(walk.pos, stop);
  recordWord(kind, walk.report.record)->assign(word.data(), word.size());
  walk.pos = stop;
  return true;
}

// One answer character: any byte but whitespace.
bool Reader::parseAnswer(std::size_t criterion, ReportWalk& walk) {
  char answer = 0;
  if (!window_.byteAt(walk.pos, answer) ||
      isSpace(static_cast<unsigned char>(answer))) {
    walk.mismatch = {walk.pos, "expected an answer"};
    return false;
  }
  walk.report.record.answers[criterion] = answer;
  walk.pos += 1;
  return true;
}

// The byte at an offset when it is a digit, else -1.
int Reader::digitAt(std::uint64_t offset) {
  char c = 0;
  return window_.byteAt(offset, c) && c >= '0' && c <= '9' ? c - '0' : -1;
}

// The score in the writer's plain decimal only: "04" or "-0" is an edited
// score, and more digits than any tally has are damage, not a huge score.
bool Reader::parseTally(ReportWalk& walk) {
  std::uint64_t p = walk.pos;
  char sign = 0;
  const bool negative = window_.byteAt(p, sign) && sign == '-';
  if (negative) ++p;
  long long value = 0;
  const std::uint64_t digits = p;
  for (int d = digitAt(p); d >= 0 && p - digits < 9; d = digitAt(p)) {
    value = value * 10 + d;
    ++p;
  }
  const bool plain = p - digits == 1 || (p > digits && digitAt(digits) != 0);
  if (!plain || (negative && value == 0) || digitAt(p) >= 0) {
    walk.mismatch = {walk.pos, "expected the score"};
    return false;
  }
  walk.report.record.yesTally = static_cast<int>(negative ? -value : value);
  walk.pos = p;
  return true;
}

// One of the verdict table's lines, or none, which is what a tally outside
// every band writes: then the next fixed text follows at once.
bool Reader::parseVerdict(std::size_t index, ReportWalk& walk) {
  const ReaderTexts& texts = readerTexts();
  const bool crlf = walk.report.crlf;
  walk.report.band = nullptr;
  for (std::size_t b = 0; b < kVerdictTable.size(); ++b) {
    const std::string& want =
        crlf ? texts.verdicts[b].crlf : texts.verdicts[b].lf;
    if (matches(walk.pos, want)) {
      walk.report.band = &kVerdictTable[b];
      walk.pos += want.size();
      return true;
    }
  }
  const FixedText& next = texts.pieces[index + 1];
  if (!matches(walk.pos, crlf ? next.crlf : next.lf)) {
    walk.mismatch = {walk.pos, "expected a verdict line"};
    return false;
  }
  return true;
}

void Reader::addProblem(ReadReport& report, std::uint64_t offset,
                        std::string what) {
  report.problems.push_back({std::move(what), window_.placeAt(offset)});
}

// Converts the typed pieces and checks the score and the verdict against the
// answers; each problem is placed at the start of its own piece, and they
// come in the order the pieces stand in the report.
void Reader::check(ReadReport& report, const PieceStarts& starts) {
  report.clientIdentity = clientIdentityOf(report.record);
  int yes = 0;
  report.complete = answeredAll(report.record);
  for (const char answer : report.record.answers) {
    yes += answer == 'y';
    report.record.noTally += answer == 'n';
  }
  const int stated = report.record.yesTally;
  std::size_t badAt = 0;
  for (std::size_t i = 0; i < kReportLayout.size(); ++i) {
    const ReportPiece& piece = kReportLayout[i];
    if (std::string* field = recordWord(piece.kind, report.record)) {
      std::string converted;
      if (!decoder_.toUtf8(*field, converted, badAt)) {
        addProblem(report, starts[i] + badAt,
                   std::string("its ") + wordName(piece.kind) +
                       " is not valid " + decoder_.name());
      }
      *field = std::move(converted);
    } else if (piece.kind == PieceKind::kAnswer) {
      const std::size_t k = piece.criterion;
      const char answer = report.record.answers[k];
      report.answerTexts[k].clear();
      if (!decoder_.toUtf8(std::string_view(&answer, 1), report.answerTexts[k],
                           badAt)) {
        addProblem(report, starts[i],
                   "its answer to criterion " + std::to_string(k + 1) +
                       " is not valid " + decoder_.name());
      }
    } else if (piece.kind == PieceKind::kTally && stated != yes) {
      addProblem(report, starts[i],
                 "it states the score " + std::to_string(stated) + " but has " +
                     std::to_string(yes) + " 'y' answers");
    } else if (piece.kind == PieceKind::kVerdictLine) {
      if (report.band == nullptr) {
        addProblem(
            report, starts[i],
            "it has no verdict line for the score " + std::to_string(stated));
      } else if (report.band != bandFor(stated)) {
        addProblem(report, starts[i],
                   "its verdict line is not the one for the score " +
                       std::to_string(stated));
      }
    }
  }
  report.consistent = report.problems.empty();
}

// A damaged report's client, where the report was read whole up to its birth
// date: the words of its first line, which the damage came after.
void Reader::nameClient(const AssessmentRecord& record,
                        const Mismatch& mismatch, Damage& damage) const {
  std::size_t birthDate = 0;
  while (kReportLayout[birthDate].kind != PieceKind::kDateOfBirth) ++birthDate;
  if (mismatch.pieces <= birthDate) return;
  std::size_t badAt = 0;
  decoder_.toUtf8(record.firstName, damage.firstName, badAt);
  decoder_.toUtf8(record.lastName, damage.lastName, badAt);
  decoder_.toUtf8(record.dateOfBirth, damage.dateOfBirth, badAt);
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
      Damage damage;
      damage.place = strayPlace;
      damage.from = from;
      damage.what = strayBytes(start - from);
      damage.stray = true;
      sink_.damage(damage);
    }
    if (start == window_.end() && !window_.ensure(start + 1)) return;
    window_.release(start);
    ReadReport report;
    report.number = ++number;
    report.place = window_.placeAt(start);
    std::uint64_t end = 0;
    Mismatch mismatch;
    if (parse(start, report, end, mismatch)) {
      report.end = end;
      sink_.report(report);
      from = end;
      stray = true;
    } else {
      Damage damage;
      damage.place = window_.placeAt(mismatch.at);
      damage.from = start;
      damage.what =
          "report " + std::to_string(number) +
          (mismatch.tooLong ? " is too long to export: " : " is damaged: ") +
          mismatch.sentence;
      nameClient(report.record, mismatch, damage);
      sink_.damage(damage);
      from = start + startText().size();
      stray = false;
    }
  }
}

}  // namespace

std::size_t StreamSource::read(char* data, std::size_t size) {
  in_.read(data, static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(in_.gcount());
}

void readReports(ByteSource& source, const WordDecoder& decoder,
                 ReportSink& sink, DigestFunction digest) {
  Reader(source, decoder, sink, digest).run();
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

}  // namespace voruvezirud
