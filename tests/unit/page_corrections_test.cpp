// The page's corrections: the correct lines it suggests, quoted alike for
// cmd.exe and a POSIX shell or given a placeholder, and a client's section
// with its corrected fields, the line that holds and a voided report.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/base/corrections.h"
#include "export/base/format.h"
#include "export/base/report_fields.h"
#include "export/export_sink.h"
#include "export/html/html.h"
#include "export/html/mend_lines.h"
#include "export/html/page_writer.h"
#include "platform/sha256.h"
#include "written_report.h"

namespace voruvezirud {
namespace {

std::string mendLineOf(const std::string& reportFile,
                       const std::string& correctionsFile = "") {
  std::ostringstream out;
  Page page(out);
  PageSettings settings;
  settings.reportFile = reportFile;
  settings.correctionsFile = correctionsFile;
  writeMendLine(page, settings, {"void", "report:0123456789ab", ""});
  page.flush();
  return out.str();
}

constexpr char kPlaceholder[] = "\"<var>FILE</var>\"";

// The whole line: the program's name, the kind and target, the
// placeholders in <var>, the report file as given, quoted.
TEST(PageMendLines, TheWholeLine) {
  std::ostringstream out;
  Page page(out);
  PageSettings settings;
  writeMendLine(page, settings,
                {"assessment-date", "report:0123456789ab", "", true});
  writeMendLine(page, settings,
                {"merge", "client:0123456789ab", "client:ba9876543210"});
  page.flush();
  EXPECT_EQ(out.str(),
            "<code class=\"mend-line\">voruvezirud-export correct "
            "assessment-date report:0123456789ab <var>DD/MM/YYYY</var> --by "
            "\"<var>YOUR NAME</var>\" --reason \"<var>REASON</var>\" "
            "--report-file \"<bdi>etohdsmv.txt</bdi>\"</code>"
            "<code class=\"mend-line\">voruvezirud-export correct merge "
            "client:0123456789ab client:ba9876543210 --by \"<var>YOUR "
            "NAME</var>\" --reason \"<var>REASON</var>\" --report-file "
            "\"<bdi>etohdsmv.txt</bdi>\"</code>");
}

// A name either shell, or Windows' rules for a program's arguments, reads
// alike between double quotes is given as it is, escaped for the page; any
// other gets the placeholder.
TEST(PageMendLines, FileNamesQuotedAlikeOrPlaceheld) {
  struct Case {
    const char* name;
    const char* shown;  // nullptr: the placeholder
  };
  const Case cases[] = {
      {"C:\\Clinic Reports\\etohdsmv.txt",
       "\"<bdi>C:\\Clinic Reports\\etohdsmv.txt</bdi>\""},
      {"/srv/O'Brien & <Co>/r.txt",
       "\"<bdi>/srv/O&#39;Brien &amp; &lt;Co&gt;/r.txt</bdi>\""},
      {"Zo\xc3\xab/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt",
       "\"<bdi>Zo\xc3\xab/\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt</bdi>\""},
      // One combining mark is a letter's accent, as macOS stores names.
      {"Ze\xcc\x81.txt", "\"<bdi class=\"marks\">Ze\xcc\x81.txt</bdi>\""},
      // A POSIX shell makes \\ one backslash; Windows reads \" as a quote.
      {"\\\\server\\share\\etohdsmv.txt", nullptr},
      {"reports\\", nullptr},
      // Ends the quotes, or is expanded in them by one shell or the other.
      {"a\"b.txt", nullptr},
      {"$HOME/r.txt", nullptr},
      {"`id`.txt", nullptr},
      {"%APPDATA%\\r.txt", nullptr},
      {"wow!.txt", nullptr},
      // Standard input, and a name an option would take for an option.
      {"-", nullptr},
      {"-r.txt", nullptr},
      // Not shown as itself: not UTF-8, a control, a direction control
      // (a mark too), a noncharacter, marks the page clips.
      {"\xff.txt", nullptr},
      {"a\tb.txt", nullptr},
      {"a\xe2\x80\xaet.txt", nullptr},
      {"a\xe2\x80\x8e.txt", nullptr},
      {"a\xef\xbf\xbf.txt", nullptr},
      {"e\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81.txt", nullptr},
  };
  for (const Case& c : cases) {
    const std::string line = mendLineOf(c.name);
    const std::string file =
        line.substr(line.find("--report-file ") + 14,
                    line.size() - line.find("--report-file ") - 14 - 7);
    EXPECT_EQ(file, c.shown != nullptr ? c.shown : kPlaceholder) << c.name;
  }
}

// The corrections file is named only where the page's was given, as the
// correct command finds the default one itself.
TEST(PageMendLines, TheCorrectionsFileWhereItWasGiven) {
  EXPECT_EQ(mendLineOf("r.txt").find("--corrections"), std::string::npos);
  const std::string line = mendLineOf("r.txt", "fixes.txt");
  EXPECT_NE(line.find("--report-file \"<bdi>r.txt</bdi>\" --corrections "
                      "\"<bdi>fixes.txt</bdi>\"</code>"),
            std::string::npos)
      << line;
  EXPECT_NE(mendLineOf("r.txt", "$x").find("--corrections \"<var>FILE</var>\""),
            std::string::npos);
}

ReadReport reportOf(const std::string& date, const std::string& born, int yes,
                    std::uint64_t number, const std::string& first = "Anna",
                    const std::string& last = "Berg") {
  AssessmentRecord record;
  record.todaysDate = date;
  record.firstName = first;
  record.lastName = last;
  record.dateOfBirth = born;
  record.answers.fill('n');
  for (int k = 0; k < yes; ++k)
    record.answers[static_cast<std::size_t>(k)] = 'y';
  record.yesTally = yes;
  record.noTally = static_cast<int>(kCriterionCount) - yes;
  return writtenAndRead(record, number,
                        [](std::string_view bytes) { return sha256(bytes); });
}

std::string correctionLine(const std::string& kind, const std::string& target,
                           const std::string& value,
                           const std::string& reason) {
  return "04/01/2027\truth\tDr <Ruth> Ellis\t" + kind + "\t" + target + "\t" +
         value + "\t" + reason + "\n";
}

// The page of the reports with the corrections applied as the exporter
// applies them.
std::string correctedPage(const std::vector<ReadReport>& reports,
                          const std::string& lines) {
  Corrections corrections;
  corrections.read(lines);
  // The merges' records first, as the exporter's first reading notes them.
  for (const ReadReport& report : reports) corrections.noteRecord(report);
  corrections.resolveMerges(true);
  PageSettings settings;
  settings.date = 20260320;
  std::ostringstream out, err;
  const std::string name = "etohdsmv.txt";
  ReportNotices notices(name, err);
  const std::unique_ptr<ExportFormat> format =
      makeHtmlFormat({out, notices, settings});
  ExportSink sink(name, name, *format, notices, err, &corrections,
                  "etohdsmv.txt.corrections");
  for (const ReadReport& report : reports) sink.report(report);
  sink.correctionsRead();
  format->finish(sink.summary());
  // Every line a good one (the warnings of implausible dates aside).
  EXPECT_EQ(err.str().find(".corrections:"), std::string::npos) << err.str();
  return out.str();
}

// A birth year typed 2026 for 1996 mended for the record, a later line for
// one report that holds over it, a date's typo mended, and a report voided:
// the section shows each typed value beside the one that holds, with who,
// when, why and the line; the voided report struck through and in no count.
TEST(PageCorrections, TheSectionShowsTypedAndCorrectedAndTheVoidStruck) {
  const std::vector<ReadReport> reports = {
      reportOf("01/02/2026", "02/05/2026", 3, 1),
      reportOf("01/03/2062", "02/05/2026", 5, 2),
      reportOf("01/03/2026", "02/05/2026", 11, 3)};
  const std::string client = keyOf(clientDigest(reports[0]));
  const std::string second = keyOf(reports[1].digest);
  const std::string voided = keyOf(reports[2].digest);
  const std::string page = correctedPage(
      reports,
      correctionLine("birth-date", "client:" + client, "02/05/1969", "year") +
          correctionLine("birth-date", "client:" + client, "02/05/1996",
                         "year <again>") +
          correctionLine("assessment-date", "report:" + second, "01/03/2026",
                         "year typed 2062") +
          correctionLine("void", "report:" + voided, "", "not hers"));
  for (const std::string& shown : std::vector<std::string>{
           "<li>The birth date of every report of this record: typed "
           "<bdi>02/05/2026</bdi>, corrected to <bdi>02/05/1996</bdi> by "
           "<bdi>Dr &lt;Ruth&gt; Ellis</bdi> (account <bdi>ruth</bdi>) on "
           "<bdi>04/01/2027</bdi>, line 2 of "
           "<bdi>etohdsmv.txt.corrections</bdi>, because: <bdi>year "
           "&lt;again&gt;</bdi>. Line 2 holds: it is later than line 1 "
           "(<bdi>02/05/1969</bdi>), which no longer holds.</li>",
           std::string("<li>The assessment date of report 2: typed "
                       "<bdi>01/03/2062</bdi>, corrected to "
                       "<bdi>01/03/2026</bdi> by"),
           std::string("<span role=\"cell\">01/03/<wbr>2026 "
                       "(corrected)</span>"),
           "<div class=\"tr voided\" role=\"row\"><span "
           "role=\"cell\"><s><bdi>01/03/2026</bdi></s> "
           "<strong>voided</strong></span><span role=\"cell\"><s>11</s>"
           "</span><span role=\"cell\">Entered in error, left out of every "
           "count; voided by <bdi>Dr &lt;Ruth&gt; Ellis</bdi> (account "
           "<bdi>ruth</bdi>) on <bdi>04/01/2027</bdi>, line 4 of "
           "<bdi>etohdsmv.txt.corrections</bdi>, because: <bdi>not "
           "hers</bdi></span>",
           "<s>3, key <code>" + voided + "</code></s>",
           "<p class=\"keys\">Client key <code>" + client + "</code></p>",
           // Two reports counted, the corrected date no longer doubted.
           std::string("<p>2 reports, assessed from 01/02/2026 to "
                       "01/03/2026.</p>"),
           std::string("<p><strong>1 report is voided by the corrections "
                       "as entered in error</strong>"),
       }) {
    EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
  }
  // The mended dates are no longer doubted, nor the record flagged.
  EXPECT_NE(page.find("<b class=\"flags\">worse</b>"), std::string::npos);
  EXPECT_NE(page.find("Born <bdi>02/05/1996</bdi>. <span class=\"flag\">Flags: "
                      "worse.</span>"),
            std::string::npos);
  EXPECT_EQ(page.find("-mend\""), std::string::npos);
}

// A line of one report's own mends that report alone: the section names the
// record as typed, whichever of its reports comes first.
TEST(PageCorrections, AReportsOwnLineLeavesItsRecordAsTyped) {
  const std::vector<ReadReport> reports = {
      reportOf("01/02/2026", "02/05/1980", 3, 1),
      reportOf("01/03/2026", "02/05/1980", 3, 2)};
  const std::string page = correctedPage(
      reports,
      correctionLine("birth-date", "report:" + keyOf(reports[0].digest),
                     "20/05/1980", "this interview's own"));
  EXPECT_NE(page.find("<p class=\"born\">Born <bdi>02/05/1980</bdi>."),
            std::string::npos);
  EXPECT_NE(
      page.find("<li>The birth date of report 1: typed "
                "<bdi>02/05/1980</bdi>, corrected to <bdi>20/05/1980</bdi>"),
      std::string::npos)
      << page;
}

// A withdrawn line no longer holds, and the section says which line
// withdrew it: the voided report is back in the course and the counts.
TEST(PageCorrections, AWithdrawnLineIsNamedAndNoLongerHolds) {
  const std::vector<ReadReport> reports = {
      reportOf("01/02/2026", "02/05/1980", 3, 1),
      reportOf("01/03/2026", "02/05/1980", 5, 2)};
  const std::string key = keyOf(reports[1].digest);
  const std::string page = correctedPage(
      reports, correctionLine("void", "report:" + key, "", "not hers") +
                   correctionLine("withdraw", "line:1", "", "it was hers"));
  EXPECT_NE(page.find("<li>Line 1 (void report:" + key +
                      ") no longer holds: line 2 withdraws it, by "
                      "<bdi>Dr &lt;Ruth&gt; Ellis</bdi> (account "
                      "<bdi>ruth</bdi>) on <bdi>04/01/2027</bdi>, line 2 of "
                      "<bdi>etohdsmv.txt.corrections</bdi>, because: <bdi>it "
                      "was hers</bdi>.</li>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<p>2 reports, assessed from"), std::string::npos);
  EXPECT_EQ(page.find("class=\"tr voided\""), std::string::npos);
}

// A voided report's row stands where its date puts it, so that of two
// scores typed on one day the voided one stands beside the other.
TEST(PageCorrections, AVoidedRowStandsAtItsDate) {
  const std::vector<ReadReport> reports = {
      reportOf("01/02/2026", "02/05/1980", 3, 1),
      reportOf("10/03/2026", "02/05/1980", 5, 2),
      reportOf("01/02/2026", "02/05/1980", 7, 3)};
  const std::string page = correctedPage(
      reports,
      correctionLine("void", "report:" + keyOf(reports[2].digest), "", "x"));
  const std::size_t first = page.find("<span role=\"cell\">01/02/<wbr>2026");
  const std::size_t voided = page.find("<div class=\"tr voided\"");
  const std::size_t last = page.find("<span role=\"cell\">10/03/<wbr>2026");
  EXPECT_LT(first, voided);
  EXPECT_LT(voided, last);
  EXPECT_NE(last, std::string::npos);
}

// A merge makes the merged-away record's words the survivor's: each word
// that differs is listed, as it now stands, with the record merged in.
TEST(PageCorrections, AMergedRecordsWordsAreTheSurvivors) {
  const std::vector<ReadReport> reports = {
      reportOf("01/02/2026", "02/05/1980", 3, 1, "anna", "berg"),
      reportOf("01/03/2026", "02/05/1980", 3, 2)};
  const std::string away = "client:" + keyOf(clientDigest(reports[0]));
  const std::string page = correctedPage(
      reports,
      correctionLine("merge", "client:" + keyOf(clientDigest(reports[1])), away,
                     "one person"));
  for (const char* word : {"first name", "last name"}) {
    EXPECT_NE(page.find(std::string("<li>The ") + word +
                        " of the reports of the record " + away +
                        ", merged into this one: typed <bdi>"),
              std::string::npos)
        << word << "\n"
        << page;
  }
  EXPECT_NE(page.find("typed <bdi>berg</bdi>, corrected to <bdi>Berg</bdi>"),
            std::string::npos);
}

// A record whose reports are all voided has no section, no line and no
// count, and the page names its voided report at the top.
TEST(PageCorrections, ARecordWhollyVoidedIsNamedAtTheTop) {
  ReadReport other = reportOf("01/03/2026", "03/03/1983", 2, 2);
  const ReadReport anna = reportOf("01/02/2026", "02/05/1980", 3, 1);
  const std::string page = correctedPage(
      {anna, other}, correctionLine("void", "report:" + keyOf(anna.digest), "",
                                    "a test interview"));
  EXPECT_NE(page.find("1 client</h1>"), std::string::npos);
  EXPECT_NE(page.find(" Report 1 (key <code>" + keyOf(anna.digest) +
                      "</code>) of <bdi>Berg</bdi>, <bdi>Anna</bdi>, whose "
                      "record has no other report, voided by"),
            std::string::npos)
      << page;
}

// Each record flag's lines, with the keys filled in: a merge into the
// record of the later last assessment and a distinct, on both records' own
// sections; an implausible date's and a doubtful birth date's; each report
// of a day of two scores voided or given its date.
TEST(PageCorrections, EachRecordToCheckGetsTheLinesThatMendIt) {
  const std::vector<ReadReport> reports = {
      reportOf("01/02/2026", "02/05/1980", 3, 1),
      reportOf("10/03/2026", "02/05/1980", 5, 2, "ANNA", "BERG"),
      reportOf("10/03/2062", "02/05/1980", 8, 3),
      reportOf("01/03/2026", "03/03/1983", 2, 4, "Kim", "Park"),
      reportOf("01/03/2026", "03/03/1983", 6, 5, "Kim", "Park"),
      reportOf("01/03/2026", "01/01/2027", 2, 6, "Lea", "Vogel")};
  const std::string page = correctedPage(reports, "");
  const auto client = [&](std::size_t k) {
    return "client:" + keyOf(clientDigest(reports[k]));
  };
  const auto report = [&](std::size_t k) {
    return "report:" + keyOf(reports[k].digest);
  };
  const std::string tail =
      " --by \"<var>YOUR NAME</var>\" --reason \"<var>REASON</var>\" "
      "--report-file \"<bdi>etohdsmv.txt</bdi>\"</code>";
  const std::string date = " <var>DD/MM/YYYY</var>";
  struct Expected {
    std::string line;
    std::size_t times;
  };
  const Expected expected[] = {
      // ANNA BERG's last assessment is the later one.
      {"merge " + client(1) + " " + client(0) + " --keep " + client(1) + tail,
       2},
      {"distinct " + client(1) + " " + client(0) + tail, 2},
      {"assessment-date " + report(2) + date + tail, 1},
      {"void " + report(3) + tail, 1},
      {"void " + report(4) + tail, 1},
      {"assessment-date " + report(3) + date + tail, 1},
      {"assessment-date " + report(4) + date + tail, 1},
      {"birth-date " + client(5) + date + tail, 1},
  };
  std::size_t lines = 0;
  for (std::size_t at = page.find("<code class=\"mend-line\">");
       at != std::string::npos;
       at = page.find("<code class=\"mend-line\">", at + 1)) {
    ++lines;
  }
  std::size_t all = 0;
  for (const Expected& e : expected) {
    const std::string whole =
        "<code class=\"mend-line\">voruvezirud-export correct " + e.line;
    std::size_t times = 0;
    for (std::size_t at = page.find(whole); at != std::string::npos;
         at = page.find(whole, at + 1)) {
      ++times;
    }
    EXPECT_EQ(times, e.times) << whole;
    all += e.times;
  }
  EXPECT_EQ(lines, all) << "no other line";
  // Each flagged record's caseload line links to its lines.
  for (std::size_t k : {0, 1, 3, 5}) {
    const std::string anchor = "c-" + client(k).substr(7);
    EXPECT_NE(page.find("<a href=\"#" + anchor + "-mend\">How to mend"),
              std::string::npos);
    EXPECT_NE(page.find("<div class=\"mend\" id=\"" + anchor + "-mend\">"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace voruvezirud
