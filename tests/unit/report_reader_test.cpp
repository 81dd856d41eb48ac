// Reads reports that the questionnaire's own writer made, whole, joined, cut
// and changed, and checks that every good report comes back exactly and
// every bad one is named.
#include "report/report_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "questionnaire/interview.h"
#include "report/criteria.h"
#include "report/report.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// Gives the input a few bytes at a time, so that every piece of a report
// is sometimes split across two reads.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(const std::string& bytes, std::size_t chunk)
      : bytes_(bytes), chunk_(chunk) {}
  std::size_t read(char* data, std::size_t size) override {
    const std::size_t n = std::min({size, chunk_, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, n, data);
    position_ += n;
    return n;
  }

 private:
  const std::string& bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

struct Collected : ReportSink {
  std::vector<ReadReport> reports;
  std::vector<Damage> damages;
  void report(const ReadReport& report) override { reports.push_back(report); }
  void damage(const Damage& damage) override { damages.push_back(damage); }
};

Collected readAll(const std::string& bytes, std::size_t chunk = 13,
                  const WordDecoder& decoder = utf8Decoder()) {
  ChunkedSource source(bytes, chunk);
  Collected collected;
  readReports(source, decoder, collected, sha256);
  return collected;
}

// A varied interview, scored by the questionnaire's own scoring.
AssessmentRecord makeRecord(unsigned seed) {
  AssessmentRecord record;
  record.todaysDate = std::to_string(seed % 28 + 1) + "/12/2026";
  record.firstName = "Anna" + std::to_string(seed);
  record.lastName = seed % 2 == 0 ? "Berg" : "Zo\xC3\xAB-\"Smith\",";
  record.dateOfBirth = "02/05/19" + std::to_string(50 + seed % 50);
  // Any number of 'y' answers, among others that count either way or none.
  const char kOthers[] = "nnxYn-";
  for (std::size_t k = 0; k < kCriterionCount; ++k) {
    record.answers[(k + seed) % kCriterionCount] =
        k < seed % 12 ? 'y' : kOthers[(seed + k) % 6];
  }
  std::ostringstream console;
  scoreAnswers(record, console);
  return record;
}

// The report as the Windows build writes it.
std::string withCrlf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

std::string reportText(const AssessmentRecord& record, bool crlf) {
  const std::string text = composeReport(record);
  return crlf ? withCrlf(text) : text;
}

std::uint64_t lineOf(const std::string& bytes, std::uint64_t offset) {
  return 1 + static_cast<std::uint64_t>(std::count(
                 bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// What the reader says of a stretch of bytes outside every report.
std::string strayBytes(std::size_t count) {
  return count == 1 ? "1 byte that belongs to no report"
                    : std::to_string(count) + " bytes that belong to no report";
}

// A file of reports, and where each one starts and ends in it.
struct Joined {
  std::string bytes;
  std::vector<AssessmentRecord> records;
  std::vector<bool> crlf;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
};

Joined join(const std::vector<unsigned>& seeds, const std::vector<bool>& crlf) {
  Joined joined;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    joined.records.push_back(makeRecord(seeds[i]));
    joined.crlf.push_back(crlf[i]);
    joined.starts.push_back(joined.bytes.size());
    joined.bytes += reportText(joined.records.back(), crlf[i]);
    joined.ends.push_back(joined.bytes.size());
  }
  return joined;
}

// The report read back holds exactly what the record held.
// `bytes` is what was read, when it is not the file itself.
void expectSame(const ReadReport& read, const Joined& file, std::size_t i,
                std::uint64_t number, const std::string* bytes = nullptr) {
  const AssessmentRecord& want = file.records[i];
  SCOPED_TRACE("report " + std::to_string(i + 1));
  EXPECT_EQ(read.number, number);
  EXPECT_EQ(read.place.offset, file.starts[i]);
  EXPECT_EQ(read.place.line,
            lineOf(bytes != nullptr ? *bytes : file.bytes, file.starts[i]));
  EXPECT_EQ(read.record.todaysDate, want.todaysDate);
  EXPECT_EQ(read.record.firstName, want.firstName);
  EXPECT_EQ(read.record.lastName, want.lastName);
  EXPECT_EQ(read.record.dateOfBirth, want.dateOfBirth);
  EXPECT_EQ(read.record.answers, want.answers);
  EXPECT_EQ(read.record.yesTally, want.yesTally);
  EXPECT_EQ(read.band, bandFor(want.yesTally));
  EXPECT_EQ(read.crlf, file.crlf[i]);
  // Whichever line ends the copy has, the digest is that of the report with
  // LF line ends.
  EXPECT_EQ(read.digest, sha256(composeReport(want)));
  EXPECT_EQ(read.complete, std::count(want.answers.begin(), want.answers.end(),
                                      kNoAnswer) == 0);
  EXPECT_TRUE(read.consistent);
  EXPECT_TRUE(read.problems.empty());
}

TEST(ReportReader, ReadsJoinedReportsOfEitherLineEnd) {
  const Joined file =
      join({1, 2, 3, 4, 5, 6}, {false, true, true, false, false, true});
  for (std::size_t chunk : {1, 13, 1 << 20}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    const Collected read = readAll(file.bytes, chunk);
    EXPECT_TRUE(read.damages.empty());
    ASSERT_EQ(read.reports.size(), file.records.size());
    for (std::size_t i = 0; i < read.reports.size(); ++i) {
      expectSame(read.reports[i], file, i, i + 1);
    }
  }
}

TEST(ReportReader, CoversEveryBandAndMissingAnswers) {
  std::vector<const SeverityBand*> seen;
  bool incomplete = false;
  for (unsigned seed = 0; seed < 40; ++seed) {
    const Joined file = join({seed}, {false});
    const Collected read = readAll(file.bytes);
    ASSERT_EQ(read.reports.size(), 1u);
    expectSame(read.reports[0], file, 0, 1);
    seen.push_back(read.reports[0].band);
    incomplete = incomplete || !read.reports[0].complete;
  }
  for (const SeverityBand& band : kVerdictTable) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), &band), seen.end())
        << band.severity;
  }
  EXPECT_TRUE(incomplete);
}

TEST(ReportReader, EmptyInputHoldsNothing) {
  const Collected read = readAll("");
  EXPECT_TRUE(read.reports.empty());
  EXPECT_TRUE(read.damages.empty());
}

TEST(ReportReader, DigestsCanBeLeftOut) {
  const Joined file = join({1}, {false});
  std::istringstream in(file.bytes);
  StreamSource source(in);
  Collected read;
  readReports(source, utf8Decoder(), read);
  ASSERT_EQ(read.reports.size(), 1u);
  EXPECT_EQ(read.reports[0].digest, ReportDigest{});
  EXPECT_EQ(read.reports[0].record.firstName, "Anna1");
}

// Whatever the cut, the reports before it come out exactly and the cut one
// is named: as damaged, or as stray bytes when not even its start is whole.
TEST(ReportReader, FileCutAtEveryOffset) {
  const Joined file = join({7, 8, 9}, {false, true, false});
  const std::size_t startLength =
      std::string_view(kReportLayout[0].text).size();
  for (std::size_t cut = 0; cut <= file.bytes.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Collected read = readAll(file.bytes.substr(0, cut), 7);
    std::size_t whole = 0;
    while (whole < file.ends.size() && file.ends[whole] <= cut) ++whole;
    ASSERT_EQ(read.reports.size(), whole);
    for (std::size_t i = 0; i < whole; ++i) {
      expectSame(read.reports[i], file, i, i + 1);
    }
    if (cut == 0 || (whole > 0 && file.ends[whole - 1] == cut)) {
      EXPECT_TRUE(read.damages.empty());
      continue;
    }
    ASSERT_EQ(read.damages.size(), 1u);
    const Damage& damage = read.damages[0];
    const std::size_t start = file.starts[whole];
    if (cut - start < startLength) {
      EXPECT_EQ(damage.what, strayBytes(cut - start));
      EXPECT_EQ(damage.place.offset, start);
    } else {
      EXPECT_EQ(damage.what.rfind("report " + std::to_string(whole + 1) +
                                      " is damaged: expected ",
                                  0),
                0u)
          << damage.what;
      EXPECT_GE(damage.place.offset, start);
      EXPECT_LE(damage.place.offset, cut);
    }
    EXPECT_EQ(damage.place.line, lineOf(file.bytes, damage.place.offset));
  }
}

// Which layout piece each byte of a report belongs to.
std::vector<std::size_t> pieceOfEachByte(const AssessmentRecord& record,
                                         bool crlf) {
  const ReportPieces pieces(record);
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < pieces.views().size(); ++i) {
    for (char c : pieces.views()[i]) {
      if (crlf && c == '\n') owner.push_back(i);
      owner.push_back(i);
    }
  }
  return owner;
}

bool isTyped(PieceKind kind) {
  return kind == PieceKind::kTodaysDate || kind == PieceKind::kFirstName ||
         kind == PieceKind::kLastName || kind == PieceKind::kDateOfBirth ||
         kind == PieceKind::kAnswer || kind == PieceKind::kTally;
}

// The record as the changed report should read: the typed piece at `piece`
// with its byte at `index` changed.
AssessmentRecord changedRecord(AssessmentRecord record, std::size_t piece,
                               std::size_t index, char value) {
  const ReportPiece& layout = kReportLayout[piece];
  if (std::string* word = recordWord(layout.kind, record)) {
    (*word)[index] = value;
    return record;
  }
  switch (layout.kind) {
    case PieceKind::kAnswer:
      record.answers[layout.criterion] = value;
      break;
    default: {
      std::string tally = std::to_string(record.yesTally);
      tally[index] = value;
      record.yesTally = std::stoi(tally);
    }
  }
  return record;
}

// Whether a sweep of the pieces' edges changes the byte at `at`: every byte
// of a typed piece, and of a fixed text its first, its last and the one in
// its middle. The ends are where a reader that takes a text whole would
// slip; the other bytes of a fixed text are compared as the middle one is.
bool atAnEdgeOrTyped(const std::vector<std::size_t>& owner, std::size_t at) {
  const std::size_t piece = owner[at];
  if (isTyped(kReportLayout[piece].kind)) return true;
  std::size_t first = at;
  std::size_t last = at;
  while (first > 0 && owner[first - 1] == piece) --first;
  while (last + 1 < owner.size() && owner[last + 1] == piece) ++last;
  return at == first || at == last || at == (first + last) / 2;
}

// What a byte of a report is changed to: each of the bytes that mean
// something to the reader, the byte in the other case and the next byte,
// but never the byte itself.
std::vector<unsigned char> changesOf(unsigned char original) {
  const unsigned char kValues[] = {' ',  '\t', '\n', '\r', '\0', 'y',
                                   'n',  '-',  '0',  '7',  'F',  'Z',
                                   0x7F, 0x80, 0xC3, 0xFF};
  std::vector<unsigned char> values(std::begin(kValues), std::end(kValues));
  values.push_back(static_cast<unsigned char>(original ^ 0x20));
  values.push_back(static_cast<unsigned char>(original + 1));
  values.erase(std::remove(values.begin(), values.end(), original),
               values.end());
  return values;
}

// The middle report of `file` changed at its byte `at` was named as
// damaged: at the line of its place, with the reports around it whole.
void expectNamedChange(const Collected& read, const Joined& file,
                       const std::string& changed, std::size_t at) {
  const std::size_t start = file.starts[1];
  const Damage& damage = read.damages[0];
  EXPECT_EQ(damage.place.line, lineOf(changed, damage.place.offset));
  ASSERT_EQ(read.reports.size(), 2u);
  if (at < std::string_view(kReportLayout[0].text).size()) {
    // Without its start the report's bytes belong to no report, and the
    // next report takes its number.
    EXPECT_EQ(damage.what, strayBytes(file.ends[1] - start));
    expectSame(read.reports[1], file, 2, 2, &changed);
  } else {
    EXPECT_EQ(damage.what.rfind("report 2 is damaged: expected ", 0), 0u)
        << damage.what;
    EXPECT_GE(damage.place.offset, start);
    EXPECT_LT(damage.place.offset, file.ends[1]);
    expectSame(read.reports[1], file, 2, 3, &changed);
  }
  expectSame(read.reports[0], file, 0, 1);
}

// The middle report of `file`, changed to `value` at byte `inPiece` of its
// piece `piece`, was read as a report: the change must be in a typed piece
// and read back as that very change, and a report taken as consistent has
// the writer's score and verdict.
void expectChangeReadBack(const Collected& read, const Joined& file,
                          const std::string& changed, std::size_t piece,
                          std::size_t inPiece, char value) {
  ASSERT_TRUE(isTyped(kReportLayout[piece].kind))
      << "a changed fixed text went unnoticed";
  ASSERT_EQ(read.reports.size(), 3u);
  expectSame(read.reports[0], file, 0, 1);
  expectSame(read.reports[2], file, 2, 3, &changed);
  const ReadReport& got = read.reports[1];
  const AssessmentRecord want =
      changedRecord(file.records[1], piece, inPiece, value);
  EXPECT_EQ(got.record.answers, want.answers);
  EXPECT_EQ(got.record.yesTally, want.yesTally);
  if (got.consistent) {
    EXPECT_EQ(got.record.yesTally, file.records[1].yesTally);
    EXPECT_EQ(got.band, bandFor(file.records[1].yesTally));
    EXPECT_EQ(got.record.todaysDate, want.todaysDate);
    EXPECT_EQ(got.record.firstName, want.firstName);
    EXPECT_EQ(got.record.lastName, want.lastName);
    EXPECT_EQ(got.record.dateOfBirth, want.dateOfBirth);
  } else {
    EXPECT_FALSE(got.problems.empty());
    for (const Problem& problem : got.problems) {
      EXPECT_GE(problem.place.offset, file.starts[1]);
    }
  }
}

// Each single changed byte in the middle report (each byte, or those of
// atAnEdgeOrTyped) either reads back as that very change in a typed piece,
// or is named; the score and verdict of a report taken as consistent are
// never other than the writer's.
void expectChangedBytesSeenOrNamed(bool everyByte) {
  for (bool crlf : {false, true}) {
    const Joined file = join({10, 11, 12}, {crlf, crlf, crlf});
    const std::vector<std::size_t> owner =
        pieceOfEachByte(file.records[1], crlf);
    const std::size_t start = file.starts[1];
    ASSERT_EQ(owner.size(), file.ends[1] - start);
    std::size_t pieceStart = 0;
    for (std::size_t at = 0; at < owner.size(); ++at) {
      if (at == 0 || owner[at] != owner[at - 1]) pieceStart = at;
      if (!everyByte && !atAnEdgeOrTyped(owner, at)) continue;
      const auto original = static_cast<unsigned char>(file.bytes[start + at]);
      for (unsigned char value : changesOf(original)) {
        std::string changed = file.bytes;
        changed[start + at] = static_cast<char>(value);
        const Collected read = readAll(changed);
        SCOPED_TRACE((crlf ? "CR LF, byte " : "LF, byte ") +
                     std::to_string(at) + " to " + std::to_string(value));
        ASSERT_LE(read.damages.size(), 1u);
        if (!read.damages.empty()) {
          expectNamedChange(read, file, changed, at);
        } else {
          expectChangeReadBack(read, file, changed, owner[at], at - pieceStart,
                               static_cast<char>(value));
        }
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(ReportReader, ChangedBytesAtThePiecesEdgesAreSeenOrNamed) {
  expectChangedBytesSeenOrNamed(false);
}

// Every byte of the report: seconds, and minutes under the sanitizers, for
// what the edges show already; bench/reader_every_byte.sh runs it.
TEST(ReportReader, DISABLED_EveryByteChangedIsSeenOrNamed) {
  expectChangedBytesSeenOrNamed(true);
}

TEST(ReportReader, NamesBytesOutsideReports) {
  const Joined file = join({1, 2}, {false, true});
  const std::string first = file.bytes.substr(0, file.ends[0]);
  const std::string second = file.bytes.substr(file.ends[0]);
  const std::string before = "junk\n";
  const std::string between = "x\r\nFIRST NAME: y";
  const std::string after = "\ntail";
  const std::string bytes = before + first + between + second + after;
  const Collected read = readAll(bytes);
  ASSERT_EQ(read.reports.size(), 2u);
  EXPECT_EQ(read.reports[0].record.firstName, "Anna1");
  EXPECT_EQ(read.reports[1].record.firstName, "Anna2");
  EXPECT_EQ(read.reports[1].place.offset,
            before.size() + first.size() + between.size());
  EXPECT_EQ(read.reports[1].place.line,
            lineOf(bytes, before.size() + first.size() + between.size()));
  const std::size_t offsets[] = {
      0, before.size() + first.size(),
      before.size() + first.size() + between.size() + second.size()};
  const char* const sentences[] = {"5 bytes that belong to no report",
                                   "16 bytes that belong to no report",
                                   "5 bytes that belong to no report"};
  ASSERT_EQ(read.damages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read.damages[i].what, sentences[i]);
    EXPECT_EQ(read.damages[i].place.offset, offsets[i]);
    EXPECT_EQ(read.damages[i].place.line, lineOf(bytes, offsets[i]));
  }
}

// A report's rest after its damage is skipped to the next start, which may
// lie inside what was read as a word.
TEST(ReportReader, ResumesAtTheNextStart) {
  const Joined file = join({1, 2}, {false, false});
  const std::string first = file.bytes.substr(0, file.ends[0]);
  const std::string cut = "FIRST NAME:  Cut";
  const std::string bytes = first + cut + file.bytes.substr(file.ends[0]);
  const Collected read = readAll(bytes);
  ASSERT_EQ(read.reports.size(), 2u);
  EXPECT_EQ(read.reports[1].number, 3u);
  EXPECT_EQ(read.reports[1].record.firstName, "Anna2");
  ASSERT_EQ(read.damages.size(), 1u);
  EXPECT_EQ(read.damages[0].what,
            "report 2 is damaged: expected \"\\t LAST NAME:  \"");
  // "CutFIRST" is read as the first name; the space after it is wrong.
  EXPECT_EQ(read.damages[0].place.offset, first.size() + cut.size() + 5);
}

// What a damage message says is expected, for each kind of piece.
TEST(ReportReader, SaysWhatWasExpected) {
  const std::string good = composeReport(makeRecord(4));
  const std::size_t tally =
      good.find("  Out of 11") - std::to_string(makeRecord(4).yesTally).size();
  const std::size_t verdict =
      good.find(kVerdictHeading) + std::string_view(kVerdictHeading).size();
  const std::size_t criterion2 = good.find(kCriteria[1].reportForm);
  const std::size_t answer1 = criterion2 - 2;
  struct Case {
    const char* what;
    std::size_t at;
    std::string replacement;
    std::size_t damagedAt;
    std::string expected;
  };
  const Case cases[] = {
      {"a changed criterion", criterion2 + 10, "X", criterion2 + 10,
       "expected \" is a persistent desire or unsuccessful ...\""},
      {"an answer that is a space", answer1, " ", answer1,
       "expected an answer"},
      {"a score that is a letter", tally, "x", tally, "expected the score"},
      {"a changed verdict line", verdict + 3, "X", verdict,
       "expected a verdict line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    bad.replace(c.at, c.replacement.size(), c.replacement);
    const Collected read = readAll(bad);
    ASSERT_EQ(read.damages.size(), 1u);
    EXPECT_EQ(read.damages[0].what, "report 1 is damaged: " + c.expected);
    EXPECT_EQ(read.damages[0].place.offset, c.damagedAt);
  }
  const Collected cut = readAll(good.substr(0, good.find("\t LAST NAME")));
  ASSERT_EQ(cut.damages.size(), 1u);
  EXPECT_EQ(cut.damages[0].what,
            "report 1 is damaged: expected \"\\t LAST NAME:  \"");
  const Collected noWord =
      readAll(good.substr(0, std::string_view(kReportLayout[0].text).size()));
  ASSERT_EQ(noWord.damages.size(), 1u);
  EXPECT_EQ(noWord.damages[0].what, "report 1 is damaged: expected a word");
}

// The writer writes the score in plain decimal: any other spelling of the
// same number is an edited report, never a good one.
TEST(ReportReader, TakesTheScoreOnlyAsWritten) {
  AssessmentRecord record = makeRecord(0);
  record.answers.fill('n');
  record.answers[0] = 'y';
  record.answers[1] = 'y';
  record.answers[2] = 'y';
  record.answers[3] = 'y';
  record.yesTally = 4;
  const std::string good = composeReport(record);
  const std::size_t tally = good.find("4  Out of 11");
  AssessmentRecord none = record;
  none.answers.fill('n');
  none.yesTally = 0;
  const std::string zero = composeReport(none);
  struct Case {
    const std::string* report;
    const char* score;
  };
  const Case cases[] = {
      {&good, "04"}, {&good, "00004"}, {&good, "+4"},
      {&zero, "-0"}, {&zero, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    std::string bad = *c.report;
    bad.replace(tally, 1, c.score);
    const Collected read = readAll(bad);
    EXPECT_TRUE(read.reports.empty());
    ASSERT_EQ(read.damages.size(), 1u);
    EXPECT_EQ(read.damages[0].what, "report 1 is damaged: expected the score");
    EXPECT_EQ(read.damages[0].place.offset, tally);
  }
}

TEST(ReportReader, QuotesExpectedTexts) {
  EXPECT_EQ(quoteExpected("\r\n\t\\\"\x01\x7F ok"),
            "\\r\\n\\t\\\\\\\"\\x01\\x7F ok");
  EXPECT_EQ(quoteExpected(std::string(40, 'a')), std::string(40, 'a'));
  EXPECT_EQ(quoteExpected(std::string(41, 'a')), std::string(40, 'a') + "...");
  // An escape is never split by the cut.
  EXPECT_EQ(quoteExpected(std::string(39, 'a') + "\n"),
            std::string(39, 'a') + "...");
}

// Reports whose numbers do not agree are read whole and marked, never
// corrected.
TEST(ReportReader, MarksInconsistentReports) {
  AssessmentRecord threeYes = makeRecord(0);
  threeYes.answers = {'y', 'y', 'y', 'n', 'n', 'n', 'n', 'n', 'n', 'n', 'n'};
  threeYes.yesTally = 3;
  AssessmentRecord overstated = threeYes;
  overstated.yesTally = 5;
  AssessmentRecord allYes = threeYes;
  allYes.answers.fill('y');
  allYes.yesTally = 12;
  AssessmentRecord negative = threeYes;
  negative.answers.fill('n');
  negative.yesTally = -1;
  AssessmentRecord badName = threeYes;
  badName.firstName = "Zo\xC3";

  std::string wrongVerdict = composeReport(threeYes);
  const std::string mild = bandFor(3)->verdictLine;
  wrongVerdict.replace(wrongVerdict.find(mild), mild.size(),
                       bandFor(11)->verdictLine);

  struct Case {
    const char* what;
    std::string text;
    const SeverityBand* band;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"score above the answers",
       composeReport(overstated),
       bandFor(5),
       {"it states the score 5 but has 3 'y' answers"}},
      {"verdict of another band",
       wrongVerdict,
       bandFor(11),
       {"its verdict line is not the one for the score 3"}},
      {"score past every band",
       composeReport(allYes),
       nullptr,
       {"it states the score 12 but has 11 'y' answers",
        "it has no verdict line for the score 12"}},
      {"negative score",
       composeReport(negative),
       nullptr,
       {"it states the score -1 but has 0 'y' answers",
        "it has no verdict line for the score -1"}},
      {"invalid first name",
       composeReport(badName),
       bandFor(3),
       {"its first name is not valid UTF-8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool crlf : {false, true}) {
      const std::string text = crlf ? withCrlf(c.text) : c.text;
      const Collected read = readAll(text);
      EXPECT_TRUE(read.damages.empty());
      ASSERT_EQ(read.reports.size(), 1u);
      const ReadReport& report = read.reports[0];
      EXPECT_FALSE(report.consistent);
      EXPECT_EQ(report.band, c.band);
      std::vector<std::string> sentences;
      for (const Problem& problem : report.problems) {
        sentences.push_back(problem.sentence);
        EXPECT_EQ(problem.place.line, lineOf(text, problem.place.offset));
      }
      EXPECT_EQ(sentences, c.problems);
    }
  }
  // The places point at what is wrong.
  const std::string text = composeReport(badName);
  const ReadReport named = readAll(text).reports.at(0);
  EXPECT_EQ(named.record.firstName, "Zo\\xC3");
  EXPECT_EQ(named.problems.at(0).place.offset, text.find("Zo\xC3") + 2);
  const std::string stated = composeReport(overstated);
  EXPECT_EQ(readAll(stated).reports.at(0).problems.at(0).place.offset,
            stated.find("5  Out of 11"));
}

}  // namespace
}  // namespace voruvezirud
