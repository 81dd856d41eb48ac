// The HTML page's escaping and the counts and charts it works out itself;
// how a browser renders a page of the questionnaire's own reports is checked
// by export_html.sh.
#include "export/html/html.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "export/base/format.h"
#include "export/html/history.h"
#include "export/html/match.h"
#include "export/html/page_text.h"
#include "platform/sha256.h"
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
      {"a\xc2\x9b"
       "b",
       "a\\x9Bb"},
      {"Zo\xc3\xab \xc2\xa0\xe4\xb8\xad", "Zo\xc3\xab \xc2\xa0\xe4\xb8\xad"},
      // Noncharacters by their code points, in both planes' forms; the
      // characters beside them untouched.
      {"a\xef\xb7\x90\xef\xb7\xaf\xef\xb7\xb0", "a\\uFDD0\\uFDEF\xef\xb7\xb0"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "\\uFFFE\\uFFFF\xef\xbf\xbd"},
      {"\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf\xf0\x9f\x98\x80",
       "\\U0001FFFE\\U0010FFFF\xf0\x9f\x98\x80"},
      // The separators that would end a title's isolate.
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9",
       "a\\u2028b\\u2029"},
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
  EXPECT_EQ(
      word,
      "<bdi>Ed<abbr class=\"named\" role=\"img\" title=\"control character "
      "U+0001\" aria-label=\"control character U+0001\">\\x01</abbr>&lt;"
      "<abbr class=\"named\" role=\"img\" title=\"noncharacter U+FFFF\" "
      "aria-label=\"noncharacter U+FFFF\">\\uFFFF</abbr></bdi>");
  std::string plane;
  appendHtmlWord(plane, "\xf0\x9f\xbf\xbf\xf4\x8f\xbf\xbe");
  EXPECT_NE(plane.find("title=\"noncharacter U+1FFFF\""), std::string::npos)
      << plane;
  EXPECT_NE(plane.find("title=\"noncharacter U+10FFFE\""), std::string::npos)
      << plane;
  std::string typed;
  appendHtmlWord(typed, "Ed\\x01");
  EXPECT_EQ(typed, "<bdi>Ed\\x01</bdi>");
  std::string title;
  appendIsolatedText(title, "Ed\x01");
  EXPECT_EQ(title,
            "\xe2\x81\xa8"
            "Ed\\x01\xe2\x81\xa9");
}

TEST(HtmlText, CountsGroupThousands) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},        {1000, "1,000"},
      {20000, "20,000"}, {524344, "524,344"}, {1234567, "1,234,567"}};
  for (const auto& [count, shown] : cases) EXPECT_EQ(grouped(count), shown);
}

// Names that differ only in case, composition or invisible characters
// match; any other difference, a stray byte too, keeps them apart.
TEST(HtmlMatch, CaseCompositionAndInvisibleCharactersAside) {
  const std::pair<const char*, const char*> same[] = {
      {"berg", "BERG"},
      {"Anna", "An\xc2\xadna"},       // soft hyphen
      {"Anna", "An\xe2\x80\x8bna"},   // zero-width space
      {"Anna", "Anna\xe2\x80\xae"},   // right-to-left override
      {"Zo\xc3\xab", "Zoe\xcc\x88"},  // precomposed and combining
      {"Stra\xc3\x9f"
       "e",
       "STRASSE"},                                 // full case folding
      {"\xe2\x84\xab", "\xc3\xa5"},                // angstrom sign and a ring
      {"a\xcc\x81\xcc\xa3", "a\xcc\xa3\xcc\x81"},  // marks in order
      {"\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},  // Hangul
  };
  for (const auto& [a, b] : same) {
    EXPECT_EQ(matchForm(a), matchForm(b)) << a << " " << b;
  }
  const std::pair<const char*, const char*> apart[] = {
      {"Anna", "Ana"},
      {"Zoe", "Zo\xc3\xab"},
      {"\xff", "\xfe"},
      {"\xff", "\xef\xbf\xbd"},
      {"02/05/1980", "02/05/1981"}};
  for (const auto& [a, b] : apart) {
    EXPECT_NE(matchForm(a), matchForm(b)) << a << " " << b;
  }
}

// Names that one person may be typed as match at the collation's base
// letters: case, diacritics, punctuation and spaces aside. Any other letter,
// a stray byte too, keeps them apart, and so do names of punctuation alone.
TEST(HtmlMatch, FoldedNamesMatchAtTheBaseLetters) {
  const std::pair<const char*, const char*> same[] = {
      {"M\xc3\xbcller", "Muller"},
      {"J\xc3\xb8rgen", "Jorgen"},
      {"O'Connor", "OConnor"},
      {"O\xe2\x80\x99"
       "Connor",
       "OConnor"},  // a typographic apostrophe
      {"Smith-Jones", "SmithJones"},
      {"van der Berg", "VANDERBERG"},
      {"Zo\xc3\xab", "Zoe\xcc\x88"},
      {"Stra\xc3\x9f"
       "e",
       "Strasse"},
      {"An\xc2\xadna", "Anna"},                                  // soft hyphen
      {"\xed\x95\x9c", "\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab"},  // Hangul
  };
  for (const auto& [a, b] : same) {
    EXPECT_EQ(foldedName(a), foldedName(b)) << a << " " << b;
  }
  const std::pair<const char*, const char*> apart[] = {
      {"Anna", "Ana"},
      {"Jon", "John"},
      {"M\xc3\xbcller", "Mueller"},
      {"Jo\xff"
       "e",
       "Joe"},
      {"\xff", "\xfe"},
      {"-", "."},
  };
  for (const auto& [a, b] : apart) {
    EXPECT_NE(foldedName(a), foldedName(b)) << a << " " << b;
  }
  EXPECT_EQ(swappedDayAndMonth("03/04/1970"), "04/03/1970");
  EXPECT_EQ(swappedDayAndMonth("3/4/1970"), "");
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

// The page's date of every page here.
PageSettings pageSettings() {
  PageSettings settings;
  settings.date = 20260320;
  return settings;
}

// A page as a browser reads it where spaces fold: each run of spaces as one.
std::string foldedSpaces(const std::string& text) {
  std::string folded;
  for (char c : text) {
    if (c != ' ' || folded.empty() || folded.back() != ' ') folded += c;
  }
  return folded;
}

std::string pageOf(const std::vector<ReadReport>& reports) {
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format =
      makeHtmlFormat({out, unheardNotices(), pageSettings()});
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

std::size_t occurrences(const std::string& page, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = page.find(text); at != std::string::npos;
       at = page.find(text, at + 1)) {
    ++count;
  }
  return count;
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
  EXPECT_NE(
      page.find("<p>6 reports, assessed from 31/12/2025 to 29/01/2026 (the "
                "plausible dates).</p>"),
      std::string::npos);
  // none, mild, moderate, severe, all.
  const std::string december = monthRow("December 2025", "0 0 0 1 1");
  const std::string january = monthRow("January 2026", "2 1 0 0 3");
  const std::string undated = monthRow("implausible date", "0 0 1 1 2");
  EXPECT_NE(
      page.find(december + "\n" + january + "\n" + undated + "\n</table>"),
      std::string::npos)
      << page;
}

// A byte that is not valid in the encoding reaches the page named, the same
// text that a client may have typed; the two are still two clients. Years
// before 1000 keep their four digits.
TEST(HtmlPage, ClientsAreTheirWordsAsTheFileHoldsThem) {
  ReadReport invalid = makeReport(1, "15/01/0010", "\\xFF", 2, 2, "01/01/0001");
  AssessmentRecord raw = invalid.record;
  raw.firstName = "\xFF";
  invalid.clientIdentity = clientIdentityOf(raw);
  const std::string page = pageOf(
      {invalid, makeReport(2, "16/01/0010", "\\xFF", 3, 3, "01/01/0001")});
  std::size_t sections = 0;
  for (std::size_t at = page.find("<section class=\"client\"");
       at != std::string::npos;
       at = page.find("<section class=\"client\"", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, 2U);
  // The byte is boxed and says what it is; the text typed is not.
  EXPECT_EQ(occurrences(page, "<h3 id=\"c-"), 2U);
  EXPECT_NE(page.find("<bdi><abbr class=\"named\" role=\"img\" title=\"byte "
                      "0xFF, not a character\" aria-label=\"byte 0xFF, not a "
                      "character\">\\xFF</abbr></bdi></h3>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<bdi>\\xFF</bdi></h3>"), std::string::npos);
  EXPECT_EQ(page.find("Possibly the same person"), std::string::npos);
  EXPECT_NE(page.find(monthRow("January 0010", "0 2 0 0 2")), std::string::npos)
      << page;
}

TEST(HtmlPage, EmptyFileIsAWholePage) {
  const std::string page = pageOf({});
  EXPECT_NE(page.find("<h1>Assessments in <bdi>etohdsmv.txt</bdi> on "
                      "20/03/2026: 0 clients</h1>\n<p>0 reports; no report has "
                      "a plausible assessment date up to the page's date.</p>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("class=\"client\""), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(HtmlPage, ChartOfOneDay) {
  // Two assessments on one day keep the file's order, side by side around
  // the day under a bracket and one date: too close for their labels, whose
  // scores the table gives. A stated score past 11 has no verdict line, is
  // marked as inconsistent and stays on the chart's top line. The page's
  // date 15 days later ends the scale, at the plot's right end.
  const std::string page = pageOf({
      makeReport(1, "05/03/2026", "Anna", 2, 2),
      makeReport(2, "05/03/2026", "Anna", 3, 14),
  });
  EXPECT_NE(page.find("<circle class=\"point\" cx=\"51\" cy=\"212\""),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<path class=\"point inconsistent\" d=\"M61 25"),
            std::string::npos);
  EXPECT_NE(page.find("<path class=\"page-date\" d=\"M340 22V262\""),
            std::string::npos);
  EXPECT_NE(page.find("<text class=\"date page-date\" x=\"340\" y=\"288\" "
                      "text-anchor=\"middle\">20/03"),
            std::string::npos);
  EXPECT_EQ(page.find("class=\"score\""), std::string::npos);
  EXPECT_NE(page.find("The points too close to each other for a label have "
                      "their scores in the table."),
            std::string::npos);
  EXPECT_NE(page.find("<path class=\"same-day\" d=\"M51 265v6H61v-6\""),
            std::string::npos);
  EXPECT_NE(page.find("x=\"56\" y=\"288\" text-anchor=\"middle\">05/03"),
            std::string::npos);
  EXPECT_NE(page.find("<span role=\"cell\">14</span><span role=\"cell\">no "
                      "valid verdict (inconsistent)</span>"),
            std::string::npos);
  EXPECT_NE(
      page.find("All 2 dated assessments were on 05/03/2026; in the file's "
                "order the score went from 2 (mild) to 14 (no valid "
                "verdict, an inconsistent report)."),
      std::string::npos);
  // The report without a verdict has its row, so that the rows add up; the
  // client counts by that latest report.
  EXPECT_NE(
      page.find("<tr><td>no valid verdict</td><td class=\"n\">1</td>"
                "<td class=\"n\">1</td></tr>\n<tr><td>incomplete interview"
                "</td><td class=\"n\">0</td><td class=\"n\">0</td></tr>\n"
                "<tr><th scope=\"row\">all</th><td class=\"n\">2</td>"
                "<td class=\"n\">1</td>"),
      std::string::npos);
}

// Days to scale up to the page's date: 10, 30 and 38 days apart stand in
// those proportions; a gap of a year or more is shortened to a mark, says
// its length and breaks the line; one of 200 days stays to scale; points
// with room are labelled, one off the axis by its direction.
TEST(HtmlPage, ChartToScaleInTimeWithLongGapsShortened) {
  const std::string page = pageOf({
      makeReport(1, "01/01/2020", "Anna", 1, 1),
      makeReport(2, "01/01/2026", "Anna", 2, 2),
      makeReport(3, "11/01/2026", "Anna", 3, 14),
      makeReport(4, "10/02/2026", "Anna", 4, 4),
  });
  // The plot runs from 56 to 340; the gap takes 48, the 78 days up to the
  // page's date the rest, 236: 30.2 for 10 days, 90.7 for 30, 114.9 for 38
  // (in whole tenths, each from the one before).
  for (const char* point : {"cx=\"56\" cy=\"232\"", "cx=\"104\" cy=\"212\"",
                            "class=\"point inconsistent\" d=\"M134.2 25",
                            "cx=\"224.9\" cy=\"172\""}) {
    EXPECT_NE(page.find(point), std::string::npos) << point << "\n" << page;
  }
  EXPECT_NE(page.find("d=\"M56 232M104 212L134.2 32L224.9 172\""),
            std::string::npos);
  EXPECT_NE(page.find("<path class=\"gap\" d=\"M74 268"), std::string::npos);
  EXPECT_NE(page.find("<text class=\"gap-length\" x=\"80\" y=\"328\" "
                      "text-anchor=\"middle\">6 years</text>"),
            std::string::npos);
  EXPECT_NE(page.find("<path class=\"page-date\" d=\"M339.8 22V262\""),
            std::string::npos);
  EXPECT_NE(page.find("text-anchor=\"middle\">&gt;11</text>"),
            std::string::npos);
  EXPECT_NE(page.find("All 4 scored assessments of the table, from 01/01/2020 "
                      "to 10/02/2026, to scale in time, up to the page's date "
                      "20/03/2026, which the dashed line marks; each gap of a "
                      "year or more is shortened, marked // on the axis and "
                      "left as a break in the line (6 years)."),
            std::string::npos);
  // Twice a year is one line, to scale: 200 days, then 92 to the page's
  // date.
  const std::string twice = pageOf({makeReport(1, "01/06/2025", "Anna", 6, 6),
                                    makeReport(2, "18/12/2025", "Anna", 5, 5)});
  EXPECT_EQ(twice.find("class=\"gap"), std::string::npos);
  EXPECT_NE(twice.find("d=\"M56 132L250.5 152\""), std::string::npos) << twice;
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
  // Clients by their latest: Anna's is incomplete, and so is Li's only one.
  std::string rows;
  for (const auto& [severity, count] : counts) {
    rows += std::string("<tr><td>") + severity + "</td><td class=\"n\">" +
            std::to_string(count) + "</td><td class=\"n\">" +
            (std::string(severity) == "incomplete interview" ? "2" : "0") +
            "</td></tr>\n";
  }
  EXPECT_NE(page.find(rows + "<tr><th scope=\"row\">all</th>"
                             "<td class=\"n\">4</td><td class=\"n\">2</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(monthRow("March 2026", "0 0 0 0 2") +
                      "\n</table>\n</div>\n"
                      "<p>Besides the severities, \"all\" counts the 2 "
                      "incomplete reports: March 2026 2.</p>"),
            std::string::npos);
  // Each listed in the file's order, linked to its client.
  const std::size_t anna = page.find("<section class=\"client\" id=\"c-");
  const std::size_t li =
      page.find("<section class=\"client\" id=\"c-", anna + 1);
  ASSERT_NE(li, std::string::npos);
  const std::string annaId = page.substr(page.find("c-", anna), 14);
  const std::string liId = page.substr(page.find("c-", li), 14);
  EXPECT_NE(page.find("<tr><td class=\"n\">2</td><td>14/03/<wbr>2026</td><td>"
                      "<a href=\"#" +
                      annaId +
                      "\"><bdi>Berg</bdi>, <bdi>Anna"
                      "</bdi></a></td><td>3 of 11</td><td>1, 2</td></tr>\n"
                      "<tr><td class=\"n\">4</td><td>01/03/<wbr>2026</td><td>"
                      "<a href=\"#" +
                      liId + "\">"),
            std::string::npos)
      << annaId << " " << liId;
}

TEST(HtmlPage, IncompleteInterviewIsNoPointOfTheCourse) {
  const std::string page = pageWithIncompleteInterviews();
  EXPECT_NE(page.find("<span role=\"cell\">2 (partial count)</span><span "
                      "role=\"cell\">incomplete: 3 of 11 answered</span><span "
                      "role=\"cell\" class=\"answers\">y y n - - - - - - - "
                      "-</span><span role=\"cell\">2</span>"),
            std::string::npos)
      << page;
  // Nothing typed after the names: no birth date, no answer, and no "0, none".
  EXPECT_NE(page.find("Birth date not given."), std::string::npos);
  EXPECT_NE(page.find("<span role=\"cell\">0 (partial count)</span><span "
                      "role=\"cell\">incomplete: 0 of 11 answered</span><span "
                      "role=\"cell\" class=\"answers\">- - - - - - - - - - "
                      "-</span>"),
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
      reports.push_back(makeReport(static_cast<std::uint64_t>(k) + 3,
                                   twoDigitsOf(k + 3) + "/01/2026", "Anna", 1,
                                   1, "02/05/1980", 5));
    }
    const std::string page = pageOf(reports);
    EXPECT_NE(
        page.find(std::string(
                      "to 02/01/2026, to scale in time, up to the page's date "
                      "20/03/2026, which the dashed line "
                      "marks. The points too close to each other "
                      "for a label have their scores in the table.") +
                  c.caption + "<ul class=\"legend\">"),
        std::string::npos)
        << page;
  }
}

// The chart holds every scored assessment, however many.
TEST(HtmlPage, LongHistoryChartsEveryAssessment) {
  std::vector<ReadReport> reports;
  for (int k = 0; k < 30; ++k) {
    reports.push_back(makeReport(
        static_cast<std::uint64_t>(k) + 1,
        twoDigitsOf(k % 28 + 1) + "/" + twoDigitsOf(k / 28 + 1) + "/2026",
        "Anna", k % 12, k % 12));
  }
  const std::string page = pageOf(reports);
  EXPECT_EQ(occurrences(page, "class=\"point\""), 30U);
  EXPECT_NE(page.find("All 30 scored assessments of the table, from 01/01/2026 "
                      "to 02/02/2026, to scale in time, up to the page's date "
                      "20/03/2026, which the dashed line marks. The points "
                      "too close"),
            std::string::npos)
      << page;
}

std::string answersOf(const char* typed) {
  std::string answers = typed;
  if (answers == "c") return "nnnynnnnnnn";  // criterion 4, craving, alone
  // A number is that many 'y' answers and the rest 'n'.
  if (!answers.empty() && answers[0] >= '0' && answers[0] <= '9') {
    const int yes = std::stoi(answers);
    return std::string(static_cast<std::size_t>(yes), 'y') +
           std::string(kCriterionCount - static_cast<std::size_t>(yes), 'n');
  }
  return answers;
}

// A report of Anna Berg's with the answers as typed, one letter per
// criterion, criterion 1 first: fewer than 11 when the interview ended
// early; or as answersOf() reads them. The stated score is the count of 'y'.
ReadReport answered(std::uint64_t number, const std::string& date,
                    const std::string& answers,
                    const std::string& first = "Anna",
                    const std::string& born = "02/05/1980") {
  AssessmentRecord record;
  record.todaysDate = date;
  record.firstName = first;
  record.lastName = "Berg";
  record.dateOfBirth = born;
  record.yesTally = 0;
  const std::string typed = answersOf(answers.c_str());
  for (std::size_t k = 0; k < typed.size(); ++k) {
    record.answers[k] = typed[k];
    if (typed[k] == 'y') ++record.yesTally;
  }
  return writtenAndRead(record, number);
}

// Clients whose reading a clinician agrees on, on the page's date
// 20/03/2026 with 90 days to overdue, each written down by the rules
// before the page was made: each row's assessments (answers, 'c' for
// craving alone), its group, flags, and its caseload line from the last
// complete score (with remission and code) through the changes, the
// episode and its baseline, the last contact and the next due date.
struct ClientCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> course;
  CaseGroup group;
  std::uint32_t flags;
  const char* row;
  const char* born = "02/05/1980";
};

const ClientCase kClientCases[] = {
    {"worse: 3 to 7",
     {{"01/12/2025", "3"}, {"01/03/2026", "7"}},
     kGroupWorse,
     kWorse | kNotImproving,
     "<b class=\"flags\">worse, not improving</b>. 7, severe, 01/03/2026. "
     "Previous +4, baseline +4."},
    {"6 to 11 with withdrawal and hazardous use new: the alerts come first",
     {{"01/12/2025", "6"}, {"01/03/2026", "11"}},
     kGroupSafety,
     kWithdrawalNew | kHazardousNew | kWorse | kNotImproving,
     "<b class=\"flags\">withdrawal new, hazardous use new, worse, not "
     "improving</b>. 11, severe, 01/03/2026. Previous +5, baseline +5. 15 "
     "weeks. Seen 01/03/2026. Due 30/05/2026. Episode from 01/12/2025, "
     "baseline 6. 19 days since it.</li>"},
    {"one criterion across a band edge, 5 to 6, is no worse: a young episode",
     {{"01/02/2026", "5"}, {"01/03/2026", "6"}},
     kGroupNew,
     kNew,
     "<b class=\"flags\">new</b>. 6, severe, 01/03/2026. Previous +1, baseline "
     "+1. 6 weeks. Seen 01/03/2026. Due 30/05/2026. Episode from 01/02/2026, "
     "baseline 5."},
    {"none to none is no disorder",
     {{"01/10/2025", "0"}, {"01/03/2026", "0"}},
     kGroupNoDisorder,
     0,
     "<b class=\"flags\"></b>. 0, none, 01/03/2026. Previous 0, baseline 0. 24 "
     "weeks. Seen 01/03/2026. Due 30/05/2026. Episode from 01/10/2025, "
     "baseline 0."},
    {"a single severe 9 of two weeks ago needs a plan",
     {{"06/03/2026", "9"}},
     kGroupNew,
     kNew,
     ". 9, severe, 06/03/2026. 2 weeks. Seen 06/03/2026. Due 04/06/2026. "
     "Episode from 06/03/2026, baseline 9. 14 days since it.</li>"},
    {"8, 8, 8 over five weeks is a new episode, not on track",
     {{"09/02/2026", "8"}, {"23/02/2026", "8"}, {"16/03/2026", "8"}},
     kGroupNew,
     kNew,
     "Previous 0, baseline 0. 5 weeks. Seen 16/03/2026. Due 14/06/2026. "
     "Episode from 09/02/2026, baseline 8."},
    {"severe at 8 for twelve months",
     {{"15/03/2025", "8"}, {"15/09/2025", "8"}, {"10/03/2026", "8"}},
     kGroupNotImproving,
     kNotImproving,
     ". 8, severe, 10/03/2026. Previous 0, baseline 0. 52 weeks. Seen "
     "10/03/2026. Due 08/06/2026. Episode from 15/03/2025, baseline 8. 10 days "
     "since it."},
    {"6, 6, 5 over ten weeks: a band edge alone is no improvement",
     {{"05/01/2026", "6"}, {"09/02/2026", "6"}, {"16/03/2026", "5"}},
     kGroupNotImproving,
     kNotImproving,
     "Previous \xe2\x88\x92"
     "1, baseline \xe2\x88\x92"
     "1. 10 weeks. Seen "
     "16/03/2026. Due 14/06/2026. Episode from 05/01/2026, baseline 6."},
    {"4, 4, 3 over twelve weeks is not improving",
     {{"22/12/2025", "4"}, {"02/02/2026", "4"}, {"16/03/2026", "3"}},
     kGroupNotImproving,
     kNotImproving,
     ". 3, mild, 16/03/2026. Previous \xe2\x88\x92"
     "1, baseline \xe2\x88\x92"
     "1. "
     "12 weeks. Seen 16/03/2026. Due 14/06/2026. Episode from 22/12/2025, "
     "baseline 4."},
    {"6, 7, 8, 9, 9 is worse against the baseline",
     {{"05/01/2026", "6"},
      {"19/01/2026", "7"},
      {"02/02/2026", "8"},
      {"16/02/2026", "9"},
      {"02/03/2026", "9"}},
     kGroupWorse,
     kWorse | kNotImproving,
     "Previous 0, baseline +3. 10 weeks. Seen 02/03/2026. Due 31/05/2026. "
     "Episode from 05/01/2026, baseline 6."},
    {"5, then 5 and 7 typed on one day, is no trend but a record to check",
     {{"01/02/2026", "5"}, {"01/03/2026", "5"}, {"01/03/2026", "7"}},
     kGroupCheckRecord,
     kNew | kSameDay,
     ". 7, severe, 01/03/2026. 6 weeks. Seen 01/03/2026. Due 30/05/2026. "
     "Episode from 01/02/2026, baseline 5. Scores of 01/03/2026: 5, 7 (no "
     "trend). 19 days since it."},
    {"seven months at none or craving, then 7, is a relapse",
     {{"01/06/2025", "6"},
      {"01/07/2025", "0"},
      {"01/09/2025", "c"},
      {"01/11/2025", "0"},
      {"01/01/2026", "0"},
      {"01/02/2026", "0"},
      {"10/03/2026", "7"}},
     kGroupRelapse,
     kRelapse | kWorse | kNew,
     "<b class=\"flags\">relapse after early remission, worse, new</b>. 7, "
     "severe, 10/03/2026. Previous +7. 1 week. Seen 10/03/2026. Due "
     "08/06/2026. Episode from 10/03/2026, baseline 7. 10 days since it."},
    {"8, 5, 3, then none for seven months: severe, in early remission",
     {{"01/04/2025", "8"},
      {"01/05/2025", "5"},
      {"01/06/2025", "3"},
      {"01/07/2025", "0"},
      {"01/10/2025", "0"},
      {"01/02/2026", "0"}},
     kGroupRemission,
     0,
     ". 0, none, 01/02/2026. Previous 0, baseline \xe2\x88\x92"
     "8. 50 weeks. "
     "Seen 01/02/2026. Due 02/05/2026. Episode from 01/04/2025, baseline 8. "
     "Severe, in early remission: 303.90 / F10.21. 47 days since it."},
    {"withdrawal new since the last assessment is a safety alert",
     {{"01/01/2026", "yynnnnnnnnn"}, {"01/03/2026", "yynnnnnnnny"}},
     kGroupSafety,
     kWithdrawalNew | kNotImproving,
     "<b class=\"flags\">withdrawal new, not improving</b>. 3, mild, "
     "01/03/2026. Previous +1, baseline +1."},
    {"recurrent hazardous use new is a safety alert",
     {{"01/02/2026", "yynnnnnnnnn"}, {"01/03/2026", "yynnnnnynnn"}},
     kGroupSafety,
     kHazardousNew | kNew,
     "<b class=\"flags\">hazardous use new, new</b>."},
    {"unseen for 586 days is lost to follow-up, not not improving",
     {{"01/06/2024", "6"}, {"11/08/2024", "6"}},
     kGroupLost,
     kLost,
     ". 93 weeks. Seen 11/08/2024. Due 09/11/2024. Episode from 01/06/2024, "
     "baseline 6. 586 days since it."},
    {"severe at 10 and unseen for 162 days",
     {{"09/10/2025", "10"}},
     kGroupOverdue,
     kOverdue,
     ". 10, severe, 09/10/2025. 23 weeks. Seen 09/10/2025. Due 07/01/2026. "
     "Episode from 09/10/2025, baseline 10. 162 days since it."},
    {"the latest interview ended early: it is contact, the severe 9 is due",
     {{"16/11/2025", "9"}, {"14/03/2026", "yyn"}},
     kGroupOverdue,
     kOverdue | kIncomplete,
     ". 9, severe, 16/11/2025. 17 weeks. Seen 14/03/2026. Due 14/02/2026. "
     "Episode from 16/11/2025, baseline 9. 124 days since it."},
    {"last seen in remission and now overdue: remission as of that date",
     {{"01/01/2024", "4"}, {"01/02/2024", "0"}, {"01/03/2025", "0"}},
     kGroupLost,
     kLost,
     "Episode from 01/01/2024, baseline 4. Moderate, in sustained remission: "
     "303.90 / F10.21 as of 01/03/2025."},
    {"no criterion but craving for 3 months after moderate: early remission",
     {{"01/06/2025", "5"}, {"10/12/2025", "c"}, {"15/03/2026", "0"}},
     kGroupRemission,
     0,
     ". 0, none, 15/03/2026. Previous \xe2\x88\x92"
     "1, baseline \xe2\x88\x92"
     "5. "
     "41 weeks. Seen 15/03/2026. Due 13/06/2026. Episode from 01/06/2025, "
     "baseline 5. Moderate, in early remission: 303.90 / F10.21. 5 days since "
     "it."},
    {"none for 12 months after mild: sustained remission",
     {{"01/01/2025", "3"}, {"01/03/2025", "0"}, {"01/03/2026", "0"}},
     kGroupRemission,
     0,
     "Episode from 01/01/2025, baseline 3. Mild, in sustained remission: "
     "305.00 / F10.11."},
    {"none for 2 months only: no remission yet, but improving",
     {{"01/01/2026", "6"}, {"05/01/2026", "0"}, {"10/03/2026", "0"}},
     kGroupImproving,
     0,
     ". 0, none, 10/03/2026. Previous 0, baseline \xe2\x88\x92"
     "6."},
    {"down 3 criteria is improving",
     {{"01/12/2025", "6"}, {"01/03/2026", "3"}},
     kGroupImproving,
     0,
     ". 3, mild, 01/03/2026. Previous \xe2\x88\x92"
     "3, baseline \xe2\x88\x92"
     "3."},
    {"a rise of one within 8 weeks of a baseline 15 weeks old: no change yet",
     {{"01/12/2025", "3"}, {"15/01/2026", "4"}},
     kGroupNoChange,
     0,
     ". 4, moderate, 15/01/2026. Previous +1, baseline +1. 15 weeks. Seen "
     "15/01/2026. Due 15/04/2026. Episode from 01/12/2025, baseline 3."},
    {"due on the page's date is due this week, not overdue",
     {{"01/10/2025", "1"}, {"20/12/2025", "0"}},
     kGroupNoDisorder,
     kDueThisWeek,
     "Due 20/03/2026. Episode from 01/10/2025, baseline 1. 90 days since it."},
    {"due in five days is due this week",
     {{"25/12/2025", "7"}},
     kGroupNew,
     kNew | kDueThisWeek,
     "Due 25/03/2026. Episode from 25/12/2025, baseline 7. 85 days since it."},
    {"assessed the day before the page's date",
     {{"19/03/2026", "3"}},
     kGroupNew,
     kNew,
     "Due 17/06/2026. Episode from 19/03/2026, baseline 3. 1 day since it."},
    {"an impossible date is left out of the course, its score on the row",
     {{"31/02/2026", "9"}, {"01/03/2026", "3"}},
     kGroupCheckRecord,
     kNew | kImplausibleDate,
     ". 3, mild, 01/03/2026. 2 weeks. Seen 01/03/2026. Due 30/05/2026. Episode "
     "from 01/03/2026, baseline 3. 19 days since it. Also 9, severe, typed "
     "<bdi>31/02/2026</bdi>: implausible.</li>"},
    {"a severe 8 typed in 2062 stays on the row beside the mild 2",
     {{"02/03/2026", "2"}, {"10/03/2062", "8"}},
     kGroupCheckRecord,
     kNew | kImplausibleDate,
     ". 2, mild, 02/03/2026. 2 weeks. Seen 02/03/2026. Due 31/05/2026. Episode "
     "from 02/03/2026, baseline 2. 18 days since it. Also 8, severe, typed "
     "10/03/2062: implausible.</li>"},
    {"a date not typed DD/MM/YYYY is no contact, and the record is checked",
     {{"01/12/2025", "3"}, {"5/1/2026", "3"}},
     kGroupCheckRecord,
     kOverdue | kImplausibleDate,
     "Due 01/03/2026. Episode from 01/12/2025, baseline 3. 109 days since it. "
     "Also 3, mild, typed <bdi>5/1/2026</bdi>: implausible."},
    {"an only assessment of a client over 120 still counts, and falls due",
     {{"09/10/2025", "8"}},
     kGroupOverdue,
     kOverdue | kDoubtfulBirth,
     ". 8, severe, 09/10/2025. 23 weeks. Seen 09/10/2025. Due 07/01/2026. "
     "Episode from 09/10/2025, baseline 8. 162 days since it. Born "
     "<bdi>01/01/1890</bdi>.",
     "01/01/1890"},
    {"a client born this year still has its score counted",
     {{"01/03/2026", "7"}},
     kGroupNew,
     kNew | kDoubtfulBirth,
     ". 7, severe, 01/03/2026. 2 weeks. Seen 01/03/2026. Due 30/05/2026. "
     "Episode from 01/03/2026, baseline 7. 19 days since it. Born "
     "<bdi>01/01/2026</bdi>.",
     "01/01/2026"},
    {"a birth date that is no calendar date is flagged",
     {{"01/12/2025", "6"}, {"01/03/2026", "11"}},
     kGroupSafety,
     kWithdrawalNew | kHazardousNew | kWorse | kNotImproving | kDoubtfulBirth,
     ". 11, severe, 01/03/2026. Previous +5",
     "31/04/1977"},
};

TEST(HtmlHistory, ClientCasesByClinicalRules) {
  for (const ClientCase& c : kClientCases) {
    History history(pageSettings());
    std::vector<ReadReport> reports;
    for (const auto& [date, typed] : c.course) {
      reports.push_back(
          answered(reports.size() + 1, date, typed, "Anna", c.born));
      history.add(reports.back());
    }
    history.finish();
    const Course& course = history.clients()[0].course;
    EXPECT_EQ(course.group, c.group) << c.what;
    EXPECT_EQ(course.flags, c.flags) << c.what;
    const std::string page = foldedSpaces(pageOf(reports));
    EXPECT_NE(page.find(c.row), std::string::npos)
        << c.what << "\n"
        << page.substr(page.find("<li id=\"c-"), 700);
  }
}

// The characters, as a font of fixed widths shows them, from the end of a
// caseload line's flags to a text in it; npos where it has none.
std::size_t columnOf(const std::string& line, const std::string& text) {
  const std::size_t flags = line.find("</b>");
  const std::size_t at = line.find(text, flags);
  if (flags == std::string::npos || at == std::string::npos) {
    return std::string::npos;
  }
  std::size_t characters = 0;
  for (std::size_t k = flags + 4; k < at; ++k) {
    if ((static_cast<unsigned char>(line[k]) & 0xC0u) != 0x80u) ++characters;
  }
  return characters;
}

// On a wide screen the caseload's values stand in columns kept by spaces in
// a font of fixed widths: in every line of a last complete score (scores of
// one and two digits, changes with a minus sign, a blank change, a week or
// a hundred), each column starts where its heading does.
TEST(HtmlHistory, CaseloadColumnsLineUp) {
  std::vector<std::string> lines;
  std::string heads;
  for (const ClientCase& c : kClientCases) {
    std::vector<ReadReport> reports;
    for (const auto& [date, typed] : c.course) {
      reports.push_back(
          answered(reports.size() + 1, date, typed, "Anna", c.born));
    }
    const std::string page = pageOf(reports);
    const std::size_t row = page.find("<li id=\"c-");
    lines.push_back(page.substr(row, page.find("</li>", row) - row));
    const std::size_t columns = page.find("<p class=\"columns\"");
    heads = page.substr(columns, page.find("</p>", columns) - columns);
  }
  struct Column {
    const char* heading;
    const char* value;
  };
  const Column kColumns[] = {{"Last contact", "Seen "},
                             {"Next due", "Due "},
                             {"In episode", " week"},
                             {"Change since", "Previous "}};
  for (const Column& column : kColumns) {
    const std::size_t want = columnOf(heads, column.heading);
    ASSERT_NE(want, std::string::npos) << column.heading;
    for (const std::string& line : lines) {
      const std::size_t at = columnOf(line, column.value);
      if (at == std::string::npos) continue;
      // The weeks are right-aligned: their word ends the number's column.
      const std::size_t start =
          std::string(column.value) == " week" ? at - 4 : at;
      EXPECT_EQ(start, want) << column.heading << "\n" << line;
    }
  }
}

// Every implausible date is named as a warning of its report, whether the
// page leaves the assessment out of the course or only flags the client.
TEST(HtmlPage, EveryImplausibleDateIsAWarning) {
  std::ostringstream out;
  struct Warnings : FormatNotices {
    void partlyWritten(const ReadReport&, const std::string&) override {}
    void warn(const ReadReport& report, const std::string& what) override {
      said.push_back(std::to_string(report.number) + ": " + what);
    }
    std::vector<std::string> said;
  } notices;
  std::vector<std::string>& warnings = notices.said;
  const std::unique_ptr<ExportFormat> format =
      makeHtmlFormat({out, notices, pageSettings()});
  format->add(answered(1, "31/02/2026", "7"));
  format->add(answered(2, "10/03/2062", "8"));
  format->add(answered(3, "01/03/2026", "2", "Li", "31/04/1977"));
  format->add(answered(4, "01/03/2026", "2", "Bo", "01/06/2020"));
  format->add(answered(5, "01/03/2026", "2", "Ed", "01/01/1890"));
  // An age is judged at plausible dates only: a typo of 2099 is one doubt.
  format->add(answered(6, "05/07/2099", "2", "Kai", "05/05/1960"));
  format->finish(ExportSummary{});
  const std::vector<std::string> expected = {
      "1: its assessment date 31/02/2026 is not a calendar date DD/MM/YYYY",
      "2: its assessment date 10/03/2062 is after the page's date 20/03/2026",
      "3: its birth date 31/04/1977 is not a calendar date DD/MM/YYYY",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one long line
      "4: its birth date 01/06/2020 makes the client under 10 years old on "
      "01/03/2026",
      "5: its birth date 01/01/1890 makes the client over 120 years old on "
      "01/03/2026",
      "6: its assessment date 05/07/2099 is after the page's date 20/03/2026",
  };
  EXPECT_EQ(warnings, expected);
}

// A record to check ranks by the highest score of any of its assessments:
// the mild 2 with a severe 8 of a mistyped date comes before a moderate 5.
TEST(HtmlPage, RecordToCheckRanksByItsHighestScore) {
  const std::string page = pageOf({
      answered(1, "01/03/2026", "5", "Bo"),
      answered(4, "31/02/2026", "4", "Bo"),
      answered(2, "02/03/2026", "2", "Ada"),
      answered(3, "10/03/2062", "8", "Ada"),
  });
  const std::size_t ada = page.find("<bdi>Ada</bdi></a>: <b class=\"flags\">");
  const std::size_t bo = page.find("<bdi>Bo</bdi></a>: <b class=\"flags\">");
  EXPECT_LT(ada, bo);
  EXPECT_NE(bo, std::string::npos);
}

// The caseload in its groups' order, each under a heading with its count;
// within a group the higher last complete score first, then the longer
// time since it.
TEST(HtmlPage, CaseloadInGroupsByNeed) {
  const std::string page = pageOf({
      answered(1, "01/06/2025", "6", "Rel"),  // relapse after early remission
      answered(2, "01/07/2025", "0", "Rel"),
      answered(3, "01/11/2025", "0", "Rel"),
      answered(4, "10/03/2026", "5", "Rel"),
      answered(5, "01/01/2026", "yynnnnnnnnn", "Saf"),  // withdrawal new
      answered(6, "01/03/2026", "yynnnnnnnny", "Saf"),
      answered(7, "01/12/2025", "3", "Bo"),  // worse: 3 to 7
      answered(8, "01/03/2026", "7", "Bo"),
      answered(9, "01/03/2026", "2", "Ada"),   // new, mild
      answered(10, "10/03/2026", "7", "Cy"),   // new, severe
      answered(11, "01/03/2026", "7", "Di"),   // new, severe, older
      answered(12, "15/12/2025", "5", "Nia"),  // not improving
      answered(13, "10/03/2026", "5", "Nia"),
      answered(14, "01/06/2025", "4", "Lu"),   // no contact for 292 days
      answered(15, "01/10/2025", "3", "Gus"),  // overdue
      answered(16, "01/03/2026", "3", "Ida"),  // an implausible date
      answered(17, "31/02/2026", "9", "Ida"),
      answered(18, "01/03/2026", "yyyy", "Fay"),  // incomplete only
      answered(19, "01/12/2025", "6", "Ima"),     // improving
      answered(20, "01/03/2026", "2", "Ima"),
      answered(21, "01/12/2025", "3", "Noc"),  // no change yet
      answered(22, "15/01/2026", "4", "Noc"),
      answered(23, "01/10/2025", "1", "Nod"),  // no disorder
      answered(24, "01/03/2026", "0", "Nod"),
      answered(25, "01/06/2025", "2", "Ed"),  // in remission
      answered(26, "01/12/2025", "0", "Ed"),
      answered(27, "10/03/2026", "0", "Ed"),
  });
  std::vector<std::string> rows;
  for (std::size_t at = page.find("<li id=\"c-"); at != std::string::npos;
       at = page.find("<li id=\"c-", at + 1)) {
    const std::size_t name = page.find("<bdi>", page.find("</bdi>, ", at));
    rows.push_back(page.substr(name + 5, page.find("</bdi>", name) - name - 5));
  }
  const std::vector<std::string> expected = {"Rel", "Saf", "Bo",  "Di",  "Cy",
                                             "Ada", "Nia", "Lu",  "Gus", "Ida",
                                             "Fay", "Ima", "Noc", "Nod", "Ed"};
  EXPECT_EQ(rows, expected);
  for (const char* heading :
       {">Relapse: 1 client</h3>", ">Safety alert: 1 client</h3>",
        ">Worse: 1 client</h3>", ">New: 3 clients</h3>",
        ">Not improving: 1 client</h3>", ">Lost to follow-up: 1 client</h3>",
        ">Overdue: 1 client</h3>", ">Check the record: 1 client</h3>",
        ">Latest interview incomplete: 1 client</h3>",
        ">Improving: 1 client</h3>", ">No change yet: 1 client</h3>",
        ">No disorder: 1 client</h3>", ">In remission: 1 client</h3>",
        "<li><a href=\"#group-3\">New</a>: 3 clients, "}) {
    EXPECT_NE(page.find(heading), std::string::npos) << heading;
  }
  EXPECT_EQ(page.find("On track"), std::string::npos);
  // Without a complete assessment, the line has the latest interview's
  // partial count, and neither changes nor days.
  EXPECT_NE(page.find("</a>: <b class=\"flags\">incomplete</b>. Latest "
                      "01/03/2026: 4 (partial count), incomplete: 4 of 11 "
                      "answered.</li>"),
            std::string::npos);
}

// Namesakes with other birth dates point to each other, and links to them
// carry the birth date; a possible duplicate is flagged as such, not as a
// namesake of its own match.
TEST(HtmlPage, NamesakesPointToEachOther) {
  History history(pageSettings());
  history.add(answered(1, "01/03/2026", "2", "Maria", "01/01/1970"));
  history.add(answered(2, "01/03/2026", "2", "Maria", "02/02/1980"));
  history.add(answered(3, "01/03/2026", "2", "MARIA", "02/02/1980"));
  history.add(answered(4, "01/03/2026", "2", "Mario", "01/01/1970"));
  history.finish();
  constexpr std::uint32_t kRecord = kSameName | kPossibleDuplicate;
  EXPECT_EQ(history.clients()[0].course.flags & kRecord, kSameName);
  EXPECT_EQ(history.clients()[1].course.flags & kRecord, kRecord);
  EXPECT_EQ(history.clients()[3].course.flags & kRecord, 0U);
  const std::string page =
      pageOf({answered(1, "01/03/2026", "2", "Maria", "01/01/1970"),
              answered(2, "01/03/2026", "2", "Maria", "02/02/1980")});
  EXPECT_EQ(occurrences(page,
                        "<p class=\"namesakes\">Same name, other birth "
                        "date: <a href=\"#c-"),
            2U);
  EXPECT_EQ(occurrences(page,
                        "<bdi>Berg</bdi>, <bdi>Maria</bdi>, born "
                        "<bdi>02/02/1980</bdi></a>"),
            2U);  // the caseload's link and the other section's
  EXPECT_EQ(occurrences(page,
                        "<b class=\"flags\">new, same name, other birth "
                        "date</b>"),
            2U);
}

// A pair that a correction keeps apart is flagged neither as possible
// duplicates nor as namesakes of each other, while each stays flagged with
// a third client it was not kept apart from.
TEST(HtmlHistory, PairsKeptApartAreNotFlagged) {
  const std::vector<ReadReport> reports = {
      answered(1, "01/03/2026", "2", "Maria", "01/02/1970"),
      answered(2, "01/03/2026", "2", "MARIA", "02/01/1970"),
      answered(3, "01/03/2026", "2", "Maria", "03/03/1980"),
      answered(4, "01/03/2026", "2", "Ada", "01/01/1970"),
      answered(5, "01/03/2026", "2", "Ada", "02/02/1970"),
  };
  const auto keyOf = [](const ReadReport& r) {
    return hexDigits(sha256(r.clientIdentity)).substr(0, 12);
  };
  const auto pair = [&keyOf](const ReadReport& a, const ReadReport& b) {
    const std::string x = keyOf(a);
    const std::string y = keyOf(b);
    return std::make_pair(std::min(x, y), std::max(x, y));
  };
  History history(pageSettings());
  history.setDistinct({pair(reports[0], reports[1]),
                       pair(reports[1], reports[2]),
                       pair(reports[3], reports[4])});
  for (const ReadReport& r : reports) history.add(r);
  history.finish();
  constexpr std::uint32_t kRecord = kSameName | kPossibleDuplicate;
  const std::vector<std::uint32_t> expected = {kSameName, 0, kSameName, 0, 0};
  for (std::size_t c = 0; c < reports.size(); ++c) {
    EXPECT_EQ(history.clients()[c].course.flags & kRecord, expected[c]) << c;
  }
  EXPECT_TRUE(history.duplicates().empty());
}

// One person typed two ways is flagged on both lines, each naming and
// linking the other, and the two lines stand together in the first group of
// either; a birth date with its day and month swapped is the same person's,
// another date a namesake's.
TEST(HtmlPage, PossibleDuplicatesStandTogetherAndLinkEachOther) {
  std::vector<ReadReport> reports = {
      answered(1, "10/03/2026", "2", "Sean", "01/02/1970"),
      answered(2, "01/10/2025", "8", "Sean", "01/02/1970"),
      answered(3, "01/03/2026", "7", "Ada"),
      answered(4, "12/03/2026", "3", "Zo\xc3\xab", "03/04/1970"),
      answered(5, "12/02/2026", "5", "Zoe", "04/03/1970"),
      answered(6, "12/02/2026", "5", "Zoe", "05/06/1970"),
  };
  reports[0].record.lastName = "O'Connor";
  reports[1].record.lastName = "OConnor";
  reports[3].record.lastName = "M\xc3\xbcller";
  reports[4].record.lastName = "Muller";
  reports[5].record.lastName = "Muller";
  for (ReadReport& r : reports) r = writtenAndRead(r.record, r.number);
  History history(pageSettings());
  for (const ReadReport& r : reports) history.add(r);
  history.finish();
  const auto client = [&history](const char* last, const char* born) {
    for (const Client& c : history.clients()) {
      if (lastNameOf(c.identity) == last && bornOf(c.identity) == born) {
        return c;
      }
    }
    return Client{};
  };
  const Client sean = client("O'Connor", "01/02/1970");
  const Client other = client("OConnor", "01/02/1970");
  const Client zoe = client("M\xc3\xbcller", "03/04/1970");
  const Client swapped = client("Muller", "04/03/1970");
  const Client namesake = client("Muller", "05/06/1970");
  for (const Client* c : {&sean, &other, &zoe, &swapped}) {
    EXPECT_NE(c->course.flags & kPossibleDuplicate, 0U) << c->anchor;
  }
  EXPECT_EQ(namesake.course.flags & kPossibleDuplicate, 0U);
  EXPECT_NE(namesake.course.flags & kSameName, 0U);
  // Sean's halves: a new mild 2 and an overdue severe 8, together.
  EXPECT_EQ(sean.course.group, other.course.group);
  const std::string page = pageOf(reports);
  const std::size_t seanRow = page.find("<li id=\"" + sean.anchor + "-row\"");
  const std::size_t otherRow = page.find("<li id=\"" + other.anchor + "-row\"");
  const std::size_t between = std::min(seanRow, otherRow);
  EXPECT_EQ(page.find("<li id=\"c-", between + 1), std::max(seanRow, otherRow));
  EXPECT_NE(page.find("Possibly the same person as <a href=\"#" + other.anchor +
                          "-row\">",
                      seanRow),
            std::string::npos);
  EXPECT_NE(page.find("Possibly the same person as <a href=\"#" + sean.anchor +
                          "-row\">",
                      otherRow),
            std::string::npos);
}

// Same names: birth dates sort as dates, the rest after them.
TEST(HtmlPage, NamesakesByBirthDate) {
  std::vector<ReadReport> reports;
  for (const char* born : {"15/01/1990", "1950-12-20", "20/12/1950"}) {
    reports.push_back(makeReport(1, "01/01/2026", "Anna", 1, 1, born));
  }
  const std::string page = pageOf(reports);
  const std::size_t a = page.find("\"born\">Born <bdi>20/12/1950</bdi>");
  const std::size_t b = page.find("\"born\">Born <bdi>15/01/1990</bdi>");
  const std::size_t c = page.find("\"born\">Born <bdi>1950-12-20</bdi>");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(c, std::string::npos);
}

// Each problem keeps its place; a damaged report names its client where
// its first line is whole, and stray bytes say they are no report's.
TEST(HtmlPage, ProblemsKeepTheirPlaceAndNameTheirClient) {
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format =
      makeHtmlFormat({out, unheardNotices(), pageSettings()});
  format->problem({35, 1848}, "report 1 is inconsistent: \"<tab>\"");
  Damage named;
  named.place = {70, 3700};
  named.what = "report 2 is damaged: expected \"\\t\"";
  named.firstName = "Anna";
  named.lastName = "<Berg>";
  named.dateOfBirth = "02/05/1980";
  format->damaged(named);
  Damage unnamed;
  unnamed.place = {80, 4000};
  unnamed.what = "report 3 is damaged: expected a word";
  format->damaged(unnamed);
  Damage stray;
  stray.place = {90, 4500};
  stray.what = "16 bytes that belong to no report";
  stray.stray = true;
  format->damaged(stray);
  ExportSummary summary;
  summary.damaged = 3;
  summary.stray = 1;
  summary.inconsistent = 1;
  format->finish(summary);
  const std::string page = out.str();
  for (
      const char* row : {
          "<tr><td class=\"n\">35</td><td class=\"n\">1848</td><td><bdi>report "
          "1 is inconsistent: &quot;&lt;tab&gt;&quot;</bdi></td><td></td></tr>",
          "<tr><td class=\"n\">70</td><td class=\"n\">3700</td><td><bdi>report "
          "2 is damaged: expected &quot;\\t&quot;</bdi></td><td><bdi>&lt;Berg"
          "&gt;</bdi>, <bdi>Anna</bdi>, born <bdi>02/05/1980</bdi></td></tr>",
          "<td>not known: its first line is damaged</td></tr>",
          "<td>no report: stray bytes</td></tr>",
          "<p><strong>2 damaged reports, 1 stretch of bytes that belong to no "
          "report and 1 inconsistent report: see",
      }) {
    EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
  }
}

}  // namespace
}  // namespace voruvezirud
