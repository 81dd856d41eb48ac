// The HTML page's escaping and the counts and charts it works out itself;
// how a browser renders a page of the questionnaire's own reports is checked
// by export_html.sh.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "export/format.h"
#include "export/html.h"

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
  };
  for (const Case& c : cases) {
    std::string out;
    appendHtmlText(out, c.typed);
    EXPECT_EQ(out, c.shown) << c.typed;
  }
}

ReadReport makeReport(std::uint64_t number, const std::string& date,
                      const std::string& first, int yes, int stated) {
  ReadReport report;
  report.number = number;
  report.record.todaysDate = date;
  report.record.firstName = first;
  report.record.lastName = "Berg";
  report.record.dateOfBirth = "02/05/1980";
  for (int k = 0; k < yes; ++k) report.record.answers[static_cast<std::size_t>(k)] = 'y';
  report.record.yesTally = stated;
  report.band = bandFor(stated);
  report.consistent = yes == stated;
  report.clientIdentity = clientIdentityOf(report.record);
  return report;
}

std::string pageOf(const std::vector<ReadReport>& reports) {
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format = makeHtmlFormat(out);
  ExportSummary summary;
  summary.fileName = "etohdsmv.txt";
  for (const ReadReport& report : reports) {
    format->add(report);
    ++summary.reports;
    if (report.band != nullptr) ++summary.perBand[report.band - &kVerdictTable[0]];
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
  // Two assessments on one day give no span of dates to divide by; a stated
  // score past 11 has no verdict line and stays on the chart's top line.
  const std::string page = pageOf({
      makeReport(1, "05/03/2026", "Anna", 2, 2),
      makeReport(2, "05/03/2026", "Anna", 3, 14),
  });
  EXPECT_NE(page.find("<circle class=\"point\" cx=\"270\" cy=\"210\""),
            std::string::npos) << page;
  EXPECT_NE(page.find("<circle class=\"point\" cx=\"270\" cy=\"30\""),
            std::string::npos);
  EXPECT_NE(page.find("<td class=\"n\">14</td><td>? (inconsistent)</td>"),
            std::string::npos);
  EXPECT_NE(page.find("The score went from 2 (mild) on 05/03/2026 to 14 (?) on "
                      "05/03/2026."),
            std::string::npos);
}

TEST(HtmlPage, ProblemsKeepTheirPlaceAndAreEscaped) {
  std::ostringstream out;
  const std::unique_ptr<ExportFormat> format = makeHtmlFormat(out);
  format->problem({35, 1848}, "report 1 is damaged: expected \"<tab>\"");
  format->finish(ExportSummary{});
  EXPECT_NE(out.str().find("<tr><td class=\"n\">35</td><td class=\"n\">1848</td>"
                           "<td>report 1 is damaged: expected &quot;&lt;tab&gt;"
                           "&quot;</td></tr>"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace voruvezirud
