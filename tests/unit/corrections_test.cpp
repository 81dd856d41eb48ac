// The corrections file's lines, and what holds for each report once they are
// read: a later line over an earlier one whether it names the report or its
// client, a withdrawal giving back what held before, a void leaving the
// report out, and every bad line named with its place.
#include "export/base/corrections.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "export/csv.h"
#include "export/export_sink.h"
#include "platform/sha256.h"
#include "written_report.h"

namespace voruvezirud {
namespace {

ReportDigest digestOf(std::string_view bytes) { return sha256(bytes); }

ReadReport reportOf(const std::string& first, const std::string& last,
                    char firstAnswer, std::uint64_t number) {
  AssessmentRecord record;
  record.todaysDate = "13/12/2026";
  record.firstName = first;
  record.lastName = last;
  record.dateOfBirth = "02/05/1980";
  record.answers.fill('n');
  record.answers[0] = firstAnswer;
  record.noTally = firstAnswer == 'y' ? 10 : 11;
  record.yesTally = firstAnswer == 'y' ? 1 : 0;
  return writtenAndRead(record, number, digestOf);
}

std::string line(const std::string& kind, const std::string& target,
                 const std::string& value, const std::string& person = "Dr E",
                 const std::string& reason = "typo") {
  return "04/01/2027\truth\t" + person + "\t" + kind + "\t" + target + "\t" +
         value + "\t" + reason + "\n";
}

TEST(Corrections, BadLinesAreNamedWithTheirPlaceAndTheRestKept) {
  const std::string good = line("void", "report:0123456789ab", "");
  struct Case {
    std::string line;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"no tabs at all\n", "7 fields"},
      {line("void", "report:0123456789ab", ""), ""},
      {line("withdraw", "line:3", ""), ""},
      // A withdrawal withdraws a correction, not another withdrawal.
      {line("withdraw", "line:4", ""), "no earlier correction"},
      {"31/02/2026\truth\tDr E\tvoid\treport:0123456789ab\t\ttypo\n",
       "its date"},
      {line("void", "report:0123456789ab", "", ""), "the person is empty"},
      {line("void", "report:0123456789ab", "", "Dr E", ""),
       "the reason is empty"},
      {line("void", "report:0123456789AB", ""), "12 lower-case hex"},
      {line("void", "report:0123456789a", ""), "12 lower-case hex"},
      {line("void", "client:0123456789ab", ""), "names a report"},
      {line("assessment-date", "client:0123456789ab", "01/01/2026"),
       "names a report"},
      {line("birth-date", "report:0123456789ab", "5/1/2026"), "not a date"},
      {line("first-name", "report:0123456789ab", ""), "value is empty"},
      {line("first-name", "report:0123456789ab", "A\x1B[2J"),
       "control character"},
      {line("last-name", "report:0123456789ab", "B\xFF"), "not UTF-8"},
      {line("void", "report:0123456789ab", "x"), "takes no value"},
      {line("rename", "report:0123456789ab", "x"), "no such correction"},
      {line("first-name", "person:0123456789ab", "x"), "neither report:KEY"},
      {line("withdraw", "line:0", ""), "line:N"},
      {line("withdraw", "line:99", ""), "no earlier correction"},
      {line("withdraw", "line:2", ""), "no earlier correction"},
      {"04/01/2027\truth\tDr E\tvoid\treport:0123456789ab\t\tcut", "cut off"},
  };
  std::string bytes = good;
  for (const Case& c : cases) bytes += c.line;
  Corrections corrections;
  corrections.read(bytes);
  std::vector<std::string> expected;
  std::uint64_t offset = good.size();
  std::uint64_t number = 2;
  for (const Case& c : cases) {
    if (*c.why != '\0') {
      expected.push_back("line " + std::to_string(number) + ", byte " +
                         std::to_string(offset) + ": " + c.why);
    }
    offset += c.line.size();
    ++number;
  }
  std::vector<std::string> named;
  for (const BadCorrection& bad : corrections.bad()) {
    named.push_back("line " + std::to_string(bad.place.line) + ", byte " +
                    std::to_string(bad.place.offset) + ": " + bad.what);
  }
  ASSERT_EQ(named.size(), expected.size());
  for (std::size_t k = 0; k < named.size(); ++k) {
    const std::string start = expected[k].substr(0, expected[k].find(": "));
    EXPECT_EQ(named[k].substr(0, start.size()), start) << named[k];
    EXPECT_NE(named[k].find(expected[k].substr(start.size() + 2)),
              std::string::npos)
        << named[k] << " for " << expected[k];
  }
  EXPECT_NE(corrections.atLine(1), nullptr);
  EXPECT_NE(corrections.atLine(3), nullptr);
  EXPECT_EQ(corrections.atLine(2), nullptr);
}

TEST(Corrections, LinesRoundTripAndReadWithCrLfAndAByteOrderMark) {
  Correction correction;
  std::string why;
  const std::string typed =
      line("last-name", "client:0123456789ab", "O'Connor", "Dr É", "typo");
  ASSERT_TRUE(
      parseCorrection(typed.substr(0, typed.size() - 1), &correction, &why))
      << why;
  EXPECT_EQ(correctionLine(correction) + "\n", typed);
  // As a file edited in Notepad may be: a byte order mark, CR LF.
  Corrections corrections;
  corrections.read("\xEF\xBB\xBF" + typed.substr(0, typed.size() - 1) + "\r\n");
  EXPECT_TRUE(corrections.bad().empty());
  ASSERT_NE(corrections.atLine(1), nullptr);
  EXPECT_EQ(corrections.atLine(1)->value, "O'Connor");
  EXPECT_EQ(corrections.atLine(1)->place.offset, 3u);
}

// The CSV rows of the reports through the sink, and what it said.
struct SinkRun {
  std::string csv;
  std::string err;
  ExportSummary summary;
};

SinkRun throughSink(
    const std::vector<ReadReport>& reports, const std::string& file,
    std::vector<std::pair<std::string, std::string>>* distinct = nullptr) {
  Corrections corrections;
  corrections.read(file);
  // The merges' records first, as the exporter's first reading notes them.
  for (const ReadReport& report : reports) corrections.noteRecord(report);
  corrections.resolveMerges(true);
  if (distinct != nullptr) *distinct = corrections.distinctPairs();
  std::ostringstream out, err;
  const std::string name = "etohdsmv.txt";
  ReportNotices notices(name, err);
  const std::unique_ptr<ExportFormat> format =
      makeCsvFormat({out, notices, PageSettings()});
  ExportSink sink(name, name, *format, notices, err, &corrections,
                  "etohdsmv.txt.corrections");
  for (const ReadReport& report : reports) sink.report(report);
  sink.correctionsRead();
  format->finish(sink.summary());
  return {out.str(), err.str(), sink.summary()};
}

// The CSV's row of the report numbered `number`, or empty.
std::string rowOf(const std::string& csv, std::uint64_t number) {
  const std::string start = "\n" + std::to_string(number) + ",";
  const std::size_t at = csv.find(start);
  if (at == std::string::npos) return "";
  return csv.substr(at + 1, csv.find('\r', at) - at - 1);
}

TEST(Corrections, TheLaterLineHoldsWithdrawalsGiveBackAndVoidsLeaveOut) {
  const ReadReport anna = reportOf("Anna", "Berg", 'y', 1);
  ReadReport copy = anna;
  copy.number = 2;
  const ReadReport later = reportOf("Anna", "Berg", 'n', 3);
  const ReadReport carl = reportOf("Carl", "Dahl", 'y', 4);
  const ReadReport wrong = reportOf("Carl", "Dahl", 'n', 5);
  const std::string annaKey = keyOf(anna.digest);
  const std::string client = keyOf(clientDigest(anna));
  const std::string file =
      line("last-name", "client:" + client, "Bergström", "Dr A", "r1") +
      line("last-name", "report:" + annaKey, "Berg-Lund", "Dr B", "r2") +
      line("first-name", "report:" + annaKey, "Ann", "Dr C", "r3") +
      line("first-name", "client:" + client, "Annie", "Dr D", "r4") +
      line("birth-date", "client:" + client, "02/05/1981", "Dr E", "r5") +
      line("withdraw", "line:5", "") +
      line("void", "report:" + keyOf(wrong.digest), "", "Dr F", "r7") +
      line("void", "report:" + keyOf(carl.digest), "", "Dr G", "r8") +
      line("withdraw", "line:8", "") +
      line("first-name", "report:0123456789ab", "Nobody");
  const SinkRun run = throughSink({anna, copy, later, carl, wrong}, file);
  // A byte-identical copy is corrected as its original.
  for (std::uint64_t number : {1, 2}) {
    const std::string row = rowOf(run.csv, number);
    EXPECT_NE(row.find(",Annie,Berg-Lund,02/05/1980,"), std::string::npos)
        << row;
    // Each word's own correction: the first name's from the client's later
    // line, the last name's from the report's.
    EXPECT_NE(row.find(",Anna,Dr D,ruth,04/01/2027,r4,Berg,Dr B,ruth,"
                       "04/01/2027,r2,,,,,"),
              std::string::npos)
        << row;
  }
  // The client's lines alone for its other report.
  EXPECT_NE(rowOf(run.csv, 3).find(",Annie,Bergström,02/05/1980,"),
            std::string::npos)
      << rowOf(run.csv, 3);
  // The void withdrawn, the other one holding.
  EXPECT_NE(rowOf(run.csv, 4).find(",Carl,Dahl,"), std::string::npos);
  EXPECT_EQ(rowOf(run.csv, 5), "");
  EXPECT_EQ(run.summary.reports, 4u);
  EXPECT_EQ(run.summary.voided, 1u);
  EXPECT_EQ(run.err,
            "voruvezirud-export: etohdsmv.txt.corrections: line 10, byte " +
                std::to_string(file.rfind("04/01/2027")) +
                ": the key names no report\n");
  EXPECT_EQ(readStatus(run.summary), 1);
}

ReadReport bornOn(const std::string& first, const std::string& born,
                  std::uint64_t number) {
  ReadReport report = reportOf(first, "Berg", 'y', number);
  report.record.dateOfBirth = born;
  return writtenAndRead(report.record, number, digestOf);
}

std::string clientOf(const ReadReport& report) {
  return "client:" + keyOf(clientDigest(report));
}

// What the CSV row says of a report's client: its words, its key and the
// birth date's correction (typed value and person).
std::string clientColumns(const std::string& row) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t comma; (comma = row.find(',', at)) != std::string::npos;
       at = comma + 1) {
    fields.push_back(row.substr(at, comma - at));
  }
  fields.push_back(row.substr(at));
  return fields[4] + " " + fields[6] + " " + fields[25] + " " + fields[31] +
         "/" + fields[32] + " " + fields[41] + "/" + fields[42];
}

TEST(Corrections, MergesFollowToTheLastSurvivorAndNoneLosesItsReports) {
  const ReadReport a = bornOn("Anna", "02/05/1980", 1);
  const ReadReport b = bornOn("Ann", "02/05/1980", 2);
  const ReadReport c = bornOn("Anna", "05/02/1980", 3);
  const ReadReport d = bornOn("Carl", "30/01/1975", 4);
  const std::string file =
      line("merge", clientOf(b), clientOf(a), "Dr A") +
      line("merge", clientOf(c), clientOf(b), "Dr B") +
      // A into C closes a cycle, which would leave no record to survive.
      line("merge", clientOf(a), clientOf(c), "Dr C") +
      line("merge", clientOf(d), "client:0123456789ab", "Dr D") +
      line("distinct", clientOf(a), clientOf(c), "Dr E") +
      line("distinct", clientOf(d), clientOf(a), "Dr F") +
      line("merge", clientOf(d), clientOf(d), "Dr G") +
      line("merge", "report:" + keyOf(d.digest), clientOf(a), "Dr H") +
      line("first-name", clientOf(c), "Anne", "Dr I");
  std::vector<std::pair<std::string, std::string>> distinct;
  const SinkRun run = throughSink({a, b, c, d}, file, &distinct);
  const std::string cKey = keyOf(clientDigest(c));
  // A through B to C: C's words (its own line's first name too) and key,
  // each word that differs with the line that merged A as its correction.
  EXPECT_EQ(clientColumns(rowOf(run.csv, 1)),
            "Anne 05/02/1980 " + cKey + " Anna/Dr A 02/05/1980/Dr A");
  EXPECT_EQ(clientColumns(rowOf(run.csv, 2)),
            "Anne 05/02/1980 " + cKey + " Ann/Dr B 02/05/1980/Dr B");
  EXPECT_EQ(clientColumns(rowOf(run.csv, 3)),
            "Anne 05/02/1980 " + cKey + " Anna/Dr I /");
  const std::string dKey = keyOf(clientDigest(d));
  EXPECT_EQ(distinct, (std::vector<std::pair<std::string, std::string>>{
                          {std::min(cKey, dKey), std::max(cKey, dKey)}}));
  std::vector<std::string> said;
  for (std::size_t at = 0; at < run.err.size();) {
    const std::size_t end = run.err.find('\n', at);
    const std::string message = run.err.substr(at, end - at);
    said.push_back(message.substr(message.find("line ")));
    at = end + 1;
  }
  ASSERT_EQ(said.size(), 5u) << run.err;
  EXPECT_NE(said[0].find("line 3,"), std::string::npos);
  EXPECT_NE(said[0].find("would close a cycle"), std::string::npos);
  EXPECT_NE(said[1].find("line 4,"), std::string::npos);
  EXPECT_NE(said[1].find("names no typed record"), std::string::npos);
  EXPECT_NE(said[2].find("line 5,"), std::string::npos);
  EXPECT_NE(said[2].find("one client by a merge"), std::string::npos);
  EXPECT_NE(said[3].find("line 7,"), std::string::npos);
  EXPECT_NE(said[3].find("one typed record twice"), std::string::npos);
  EXPECT_NE(said[4].find("line 8,"), std::string::npos);
  EXPECT_NE(said[4].find("names two typed records"), std::string::npos);
  EXPECT_EQ(run.summary.reports, 4u);
}

TEST(Corrections, ALaterMergeOfARecordHoldsAndAWithdrawalGivesItBack) {
  const ReadReport a = bornOn("Anna", "02/05/1980", 1);
  const ReadReport b = bornOn("Ann", "02/05/1980", 2);
  const ReadReport c = bornOn("Anna", "05/02/1980", 3);
  const std::string file = line("merge", clientOf(b), clientOf(a), "Dr A") +
                           line("merge", clientOf(c), clientOf(b), "Dr B") +
                           line("merge", clientOf(c), clientOf(a), "Dr C") +
                           line("withdraw", "line:2", "");
  const SinkRun run = throughSink({a, b, c}, file);
  const std::string cKey = keyOf(clientDigest(c));
  // A into C by the later line; B, its merge withdrawn, itself again.
  EXPECT_EQ(clientColumns(rowOf(run.csv, 1)),
            "Anna 05/02/1980 " + cKey + " / 02/05/1980/Dr C");
  EXPECT_EQ(clientColumns(rowOf(run.csv, 2)),
            "Ann 02/05/1980 " + keyOf(clientDigest(b)) + " / /");
  EXPECT_EQ(run.err, "");
  // Without a second reading of the file, no merge applies.
  Corrections corrections;
  corrections.read(file);
  corrections.resolveMerges(false);
  EXPECT_EQ(corrections.bad().size(), 2u);
  EXPECT_EQ(corrections.survivorKey(keyOf(clientDigest(a))),
            keyOf(clientDigest(a)));
}

TEST(Corrections, AFileWithoutCorrectionsLeavesTheirColumnsEmpty) {
  const ReadReport anna = reportOf("Anna", "Berg", 'y', 1);
  const SinkRun run = throughSink({anna}, "");
  EXPECT_EQ(run.err, "");
  const std::string row = rowOf(run.csv, 1);
  EXPECT_EQ(row.substr(row.find(",true,true,")),
            ",true,true," + keyOf(anna.digest) + "," +
                keyOf(clientDigest(anna)) + std::string(20, ','));
  EXPECT_EQ(readStatus(run.summary), 0);
}

}  // namespace
}  // namespace voruvezirud
