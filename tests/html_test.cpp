// The HTML page's escaping and the counts and charts it works out itself;
// how a browser renders a page of the questionnaire's own reports is checked
// by export_html.sh.
#include "export/html/page_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "export/format.h"
#include "written_report.h"

namespace voruvezirud {
namespace {

TEST(HtmlText, EscapesMarkupAndNamesControls) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"><img/src=x/onerror=alert(1)>",
       "&quot;&gt;&lt;img/src=x/onerror=alert(1)&gt;"},
      {"O'Neill&Co", "O&#39;Neill&amp;Co"},
      // Text that looks like an entity stays that text.
      {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
      {"Ed\x1b[31m\x7f", "Ed\\x1B[31m\\x7F"},
      // A C1 control by its value, as the other formats name it; other
      // letters untouched.
      {"a\xc2\x9b" "b", "a\\x9Bb"},
      {"Zo\xc3\xab \xc2\xa0\xe4\xb8\xad", "Zo\xc3\xab \xc2\xa0\xe4\xb8\xad"},
      // Noncharacters by their code points, in both planes' forms; the
      // characters beside them untouched.
      {"a\xef\xb7\x90\xef\xb7\xaf\xef\xb7\xb0", "a\\uFDD0\\uFDEF\xef\xb7\xb0"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "\\uFFFE\\uFFFF\xef\xbf\xbd"},
      {"\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf\xf0\x9f\x98\x80",
       "\\U0001FFFE\\U0010FFFF\xf0\x9f\x98\x80"},
      // The separators that would end a title's isolate.
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
  };
  for (const Case& c : cases) {
    std::string out;
    appendHtmlText(out, c.typed);
    EXPECT_EQ(out, c.shown) << c.typed;
  }
}

// A typed word in the page's text is a <bdi> whose direction controls are
// balanced: a closing one with nothing of the word's to close would end the
// isolate around it, and one left open would reach the words after it.
TEST(HtmlText, WordsAreIsolatedAndTheirDirectionControlsBalanced) {
  constexpr char kRlo[] = "\xe2\x80\xae";
  constexpr char kPdf[] = "\xe2\x80\xac";
  constexpr char kRli[] = "\xe2\x81\xa7";
  constexpr char kPdi[] = "\xe2\x81\xa9";
  struct Case {
    std::string typed;
    std::string shown;
  };
  const Case cases[] = {
      {"Anna", "Anna"},
      {std::string("Anna") + kRlo, std::string("Anna") + kRlo + kPdf},
      // Closers of nothing are left out.
      {std::string("x") + kPdi + kPdf + "y", "xy"},
      // An isolate's end closes the embeddings opened inside it; what stays
      // open closes innermost first.
      {std::string(kRli) + "a" + kRlo + "b" + kPdi + kRli + kRlo,
       std::string(kRli) + "a" + kRlo + "b" + kPdi + kRli + kRlo + kPdf + kPdi},
      // A PDF does not close an isolate.
      {std::string(kRli) + kPdf, std::string(kRli) + kPdi},
  };
  for (const Case& c : cases) {
    std::string word;
    appendHtmlWord(word, c.typed);
    EXPECT_EQ(word, "<bdi>" + c.shown + "</bdi>") << c.typed;
    std::string title;
    appendIsolatedText(title, c.typed);
    EXPECT_EQ(title, "\xe2\x81\xa8" + c.shown + kPdi) << c.typed;
  }
}

// A named character is marked and says what it is, so that it cannot pass
// for the same text typed; where no markup can go, it is only named.
TEST(HtmlText, NamedCharactersAreMarkedInTheText) {
  std::string word;
  appendHtmlWord(word, "Ed\x01<\xef\xbf\xbf");
  EXPECT_EQ(word,
            "<bdi>Ed<abbr class=\"named\" role=\"img\" title=\"control character "
            "U+0001\" aria-label=\"control character U+0001\">\\x01</abbr>&lt;"
            "<abbr class=\"named\" role=\"img\" title=\"noncharacter U+FFFF\" "
            "aria-label=\"noncharacter U+FFFF\">\\uFFFF</abbr></bdi>");
  std::string plane;
  appendHtmlWord(plane, "\xf0\x9f\xbf\xbf\xf4\x8f\xbf\xbe");
  EXPECT_NE(plane.find("title=\"noncharacter U+1FFFF\""), std::string::npos) << plane;
  EXPECT_NE(plane.find("title=\"noncharacter U+10FFFE\""), std::string::npos) << plane;
  std::string typed;
  appendHtmlWord(typed, "Ed\\x01");
  EXPECT_EQ(typed, "<bdi>Ed\\x01</bdi>");
  std::string title;
  appendIsolatedText(title, "Ed\x01");
  EXPECT_EQ(title, "\xe2\x81\xa8" "Ed\\x01\xe2\x81\xa9");
}

// The report of a client with `yes` criteria answered 'y' and the rest of
// the first `answered` answered 'n' (the others left unanswered, as when the
// input ends early), that states the score `stated`.
ReadReport makeReport(std::uint64_t number, const std::string& date,
                      const std::string& first, int yes, int stated,
                      const std::string& born = "02/05/1980",
                      int answered = kCriterionCount) {
  AssessmentRecord record;
  record.todaysDate = date;
  record.firstName = first;
  record.lastName = "Berg";
  record.dateOfBirth = born;
  for (int k = 0; k < answered; ++k) {
    record.answers[static_cast<std::size_t>(k)] = k < yes ? 'y' : 'n';
  }
  record.yesTally = stated;
  return writtenAndRead(record, number);
}

std::string twoDigitsOf(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) +
         static_cast<char>('0' + value % 10);
}

std::string pageOf(const std::vector<ReadReport>& reports) {
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format = makeHtmlFormat(out);
  ExportSummary summary;
  summary.fileName = "etohdsmv.txt";
  // Counted as the exporter counts them.
  for (const ReadReport& report : reports) {
    format->add(report);
    ++summary.reports;
    if (!report.complete)
      ++summary.incomplete;
    else if (report.band != nullptr)
      ++summary.perBand[bandIndex(*report.band)];
    if (!report.consistent) ++summary.inconsistent;
  }
  format->finish(summary);
  return out.str();
}

std::string monthRow(const std::string& label, const std::string& counts) {
  std::string row = "<tr><th scope=\"row\">" + label + "</th>";
  std::istringstream numbers(counts);
  for (std::string n; numbers >> n;) row += "<td class=\"n\">" + n + "</td>";
  return row + "</tr>";
}

TEST(HtmlPage, CountsPerMonthAndSeverityWithUndatedApart) {
  const std::string page = pageOf({
      makeReport(1, "31/12/2025", "Anna", 7, 7),
      makeReport(2, "02/01/2026", "Anna", 0, 0),
      makeReport(3, "29/01/2026", "Li", 3, 3),
      makeReport(4, "29/02/2026", "Li", 4, 4),  // no such day
      makeReport(5, "01/01/2026", "Ed", 1, 1),
      makeReport(6, "2026-01-01", "Ed", 11, 11),
  });
  EXPECT_NE(page.find("<p>6 reports, assessed from 31/12/2025 to 29/01/2026.</p>"),
            std::string::npos);
  // none, mild, moderate, severe, all.
  const std::string december = monthRow("December 2025", "0 0 0 1 1");
  const std::string january = monthRow("January 2026", "2 1 0 0 3");
  const std::string undated = monthRow("date not a valid date", "0 0 1 1 2");
  EXPECT_NE(page.find(december + "\n" + january + "\n" + undated + "\n</table>"),
            std::string::npos)
      << page;
}

// A byte that is not valid in the encoding reaches the page named, the same
// text that a client may have typed; the two are still two clients. Years
// before 1000 keep their four digits.
TEST(HtmlPage, ClientsAreTheirWordsAsTheFileHoldsThem) {
  ReadReport invalid = makeReport(1, "15/01/0010", "\\xFF", 2, 2);
  AssessmentRecord raw = invalid.record;
  raw.firstName = "\xFF";
  invalid.clientIdentity = clientIdentityOf(raw);
  const std::string page =
      pageOf({invalid, makeReport(2, "16/01/0010", "\\xFF", 3, 3)});
  std::size_t sections = 0;
  for (std::size_t at = page.find("<section class=\"client\"");
       at != std::string::npos;
       at = page.find("<section class=\"client\"", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, 2U);
  EXPECT_NE(page.find(monthRow("January 0010", "0 2 0 0 2")), std::string::npos)
      << page;
}

TEST(HtmlPage, EmptyFileIsAWholePage) {
  const std::string page = pageOf({});
  EXPECT_NE(page.find("<p>0 reports; no report has a valid assessment date.</p>"),
            std::string::npos);
  EXPECT_EQ(page.find("class=\"client\""), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(HtmlPage, ChartOfOneDayAndAScoreOutsideTheAxis) {
  // Two assessments on one day keep the file's order, each in a slot of its
  // own under one date and a bracket; a stated score past 11 has no verdict
  // line, is marked as inconsistent and stays on the chart's top line.
  const std::string page = pageOf({
      makeReport(1, "05/03/2026", "Anna", 2, 2),
      makeReport(2, "05/03/2026", "Anna", 3, 14),
  });
  EXPECT_NE(page.find("<circle class=\"point\" cx=\"134\" cy=\"212\""),
            std::string::npos) << page;
  EXPECT_NE(page.find("<path class=\"point inconsistent\" d=\"M334 25"),
            std::string::npos);
  EXPECT_NE(page.find("text-anchor=\"middle\">&gt;11</text>"), std::string::npos);
  EXPECT_NE(page.find("<path class=\"same-day\" d=\"M134 265v6H334v-6\""),
            std::string::npos);
  EXPECT_NE(page.find("x=\"234\" y=\"288\" text-anchor=\"middle\">05/03"),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"n\">14</td><td>no valid verdict "
                      "(inconsistent)</td>"),
            std::string::npos);
  EXPECT_NE(page.find("All 2 dated assessments were on 05/03/2026; in the file's "
                      "order the score went from 2 (mild) to 14 (no valid "
                      "verdict, an inconsistent report)."),
            std::string::npos);
  // The report without a verdict has its row, so that the rows add up.
  EXPECT_NE(
      page.find("<tr><td>no valid verdict</td><td class=\"n\">1</td></tr>\n"
                "<tr><td>incomplete interview</td><td class=\"n\">0</td>"
                "</tr>\n<tr><th scope=\"row\">all reports</th>"
                "<td class=\"n\">2</td>"),
      std::string::npos);
}

std::size_t occurrences(const std::string& page, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = page.find(text); at != std::string::npos;
       at = page.find(text, at + 1)) {
    ++count;
  }
  return count;
}

// An interview whose input ended early states the score of the answers it
// has, and the verdict line of that score: neither may count as a severity.
// Here the latest of a client's interviews, mild by its verdict line, and
// one of another client that ended before the birth date.
std::string pageWithIncompleteInterviews() {
  return pageOf({
      makeReport(1, "02/01/2026", "Anna", 7, 7),
      makeReport(2, "14/03/2026", "Anna", 2, 2, "02/05/1980", 3),
      makeReport(3, "05/02/2026", "Anna", 4, 4),
      makeReport(4, "01/03/2026", "Li", 0, 0, "", 0),
  });
}

TEST(HtmlPage, IncompleteInterviewsCountInNoSeverity) {
  const std::string page = pageWithIncompleteInterviews();
  EXPECT_NE(
      page.find("<p>No report is damaged or inconsistent.</p>\n<p><strong>"
                "2 incomplete reports: their interviews ended before every "
                "criterion was answered, so they have no severity. See "
                "<a href=\"#incomplete\">Incomplete interviews</a>."),
      std::string::npos)
      << page;
  // The rows still add up: none, mild, moderate, severe, no valid verdict,
  // incomplete, all.
  const std::pair<const char*, int> counts[] = {{"none", 0},
                                                {"mild", 0},
                                                {"moderate", 1},
                                                {"severe", 1},
                                                {"no valid verdict", 0},
                                                {"incomplete interview", 2}};
  std::string rows;
  for (const auto& [severity, count] : counts) {
    rows += std::string("<tr><td>") + severity + "</td><td class=\"n\">" +
            std::to_string(count) + "</td></tr>\n";
  }
  EXPECT_NE(page.find(rows + "<tr><th scope=\"row\">all reports</th>"
                             "<td class=\"n\">4</td>"),
            std::string::npos);
  EXPECT_NE(page.find(monthRow("March 2026", "0 0 0 0 2") +
                      "\n</table>\n"
                      "<p>Besides the severities, \"all\" counts the 2 "
                      "incomplete reports: March 2026 2.</p>"),
            std::string::npos);
  // Each listed in the file's order, linked to its client.
  EXPECT_NE(page.find("<tr><td class=\"n\">2</td><td>14/03/<wbr>2026</td><td>"
                      "<a href=\"#client-1\"><bdi>Berg</bdi>, <bdi>Anna</bdi>"
                      "</a></td><td>3 of 11</td><td>1, 2</td></tr>\n"
                      "<tr><td class=\"n\">4</td><td>01/03/<wbr>2026</td><td>"
                      "<a href=\"#client-2\">"),
            std::string::npos);
}

TEST(HtmlPage, IncompleteInterviewIsNoPointOfTheCourse) {
  const std::string page = pageWithIncompleteInterviews();
  EXPECT_NE(page.find("<td class=\"n\">2 (partial count)</td><td>incomplete: 3 "
                      "of 11 answered</td><td>1, 2</td><td class=\"n\">2</td>"),
            std::string::npos)
      << page;
  // Nothing typed after the names: no birth date, no answer, and no "0, none".
  EXPECT_NE(page.find("Birth date not given."), std::string::npos);
  EXPECT_NE(page.find("<td class=\"n\">0 (partial count)</td><td>incomplete: 0 "
                      "of 11 answered</td><td>no answer</td>"),
            std::string::npos);
  EXPECT_EQ(occurrences(page, "class=\"point\""), 2U);
  EXPECT_NE(page.find("Scores of \xe2\x81\xa8"
                      "Berg\xe2\x81\xa9, "
                      "\xe2\x81\xa8"
                      "Anna\xe2\x81\xa9 from 02/01/2026 to "
                      "05/02/2026</title>"),
            std::string::npos);
  EXPECT_NE(page.find("Left out: the incomplete interview of 14/03/2026, whose "
                      "count of 'y' answers is partial, not a score."),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"change\">The score went from 7 (severe) on "
                      "02/01/2026 to 4 (moderate) on 05/02/2026.</p>"),
            std::string::npos);
}

// Many left out are named by their span, a few by their dates.
TEST(HtmlPage, ChartCaptionNamesTheIncompleteInterviewsLeftOut) {
  struct Case {
    int incomplete;
    const char* caption;
  };
  const Case cases[] = {
      {3,
       " Left out: the incomplete interviews of 03/01/2026, 04/01/2026, "
       "05/01/2026, whose counts of 'y' answers are partial, not scores."},
      {4,
       " Left out: the 4 incomplete interviews from 03/01/2026 to "
       "06/01/2026, whose counts of 'y' answers are partial, not scores."},
  };
  for (const Case& c : cases) {
    std::vector<ReadReport> reports = {
        makeReport(1, "01/01/2026", "Anna", 3, 3),
        makeReport(2, "02/01/2026", "Anna", 5, 5)};
    for (int k = 0; k < c.incomplete; ++k) {
      reports.push_back(makeReport(static_cast<std::uint64_t>(k + 3),
                                   twoDigitsOf(k + 3) + "/01/2026", "Anna", 1,
                                   1, "02/05/1980", 5));
    }
    const std::string page = pageOf(reports);
    EXPECT_NE(page.find(std::string("not to scale in time.") + c.caption +
                        "<ul class=\"legend\">"),
              std::string::npos)
        << page;
  }
}

// The chart holds the last assessments, a slot each, and says which it
// leaves to the table.
TEST(HtmlPage, LongHistoryChartsTheLastAndNamesTheRest) {
  std::vector<ReadReport> reports;
  for (int k = 0; k < 30; ++k) {
    reports.push_back(makeReport(static_cast<std::uint64_t>(k + 1),
                                 twoDigitsOf(k % 28 + 1) + "/" + twoDigitsOf(k / 28 + 1) +
                                     "/2026",
                                 "Anna", k % 12, k % 12));
  }
  const std::string page = pageOf(reports);
  std::size_t points = 0;
  for (std::size_t at = page.find("class=\"point\""); at != std::string::npos;
       at = page.find("class=\"point\"", at + 1)) {
    ++points;
  }
  EXPECT_EQ(points, 8U);
  EXPECT_NE(page.find("The last 8 of the 30 dated scores of the table of "
                      "assessments; the 22 earlier ones, from 01/01/2026 to "
                      "22/01/2026, are in the table only"),
            std::string::npos) << page;
}

// Same names: birth dates sort as dates, the rest after them.
TEST(HtmlPage, NamesakesByBirthDate) {
  std::vector<ReadReport> reports;
  for (const char* born : {"15/01/1990", "1950-12-20", "20/12/1950"}) {
    reports.push_back(makeReport(1, "01/01/2026", "Anna", 1, 1, born));
  }
  const std::string page = pageOf(reports);
  const std::size_t a = page.find("born <bdi>20/12/1950</bdi>");
  const std::size_t b = page.find("born <bdi>15/01/1990</bdi>");
  const std::size_t c = page.find("born <bdi>1950-12-20</bdi>");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(c, std::string::npos);
}

TEST(HtmlPage, ProblemsKeepTheirPlaceAndAreEscaped) {
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format = makeHtmlFormat(out);
  format->problem({35, 1848}, "report 1 is damaged: expected \"<tab>\"");
  format->finish(ExportSummary{});
  EXPECT_NE(out.str().find("<tr><td class=\"n\">35</td><td class=\"n\">1848</td>"
                           "<td><bdi>report 1 is damaged: expected &quot;&lt;tab&gt;"
                           "&quot;</bdi></td></tr>"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace voruvezirud
