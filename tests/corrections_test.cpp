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

SinkRun throughSink(const std::vector<ReadReport>& reports,
                    const std::string& file) {
  Corrections corrections;
  corrections.read(file);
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
