// The page's sections: its heading, the counts per severity and month, and
// the incomplete interviews.
#include "export/html/sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_fixture.h"

namespace voruvezirud {
namespace {

TEST(PageSections, CountsPerMonthAndSeverityWithUndatedApart) {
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

TEST(PageSections, EmptyFileIsAWholePage) {
  const std::string page = pageOf({});
  EXPECT_NE(page.find("<h1>Assessments in <bdi>etohdsmv.txt</bdi> on "
                      "20/03/2026: 0 clients</h1>\n<p>0 reports; no report has "
                      "a plausible assessment date up to the page's date.</p>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("class=\"client\""), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(PageSections, IncompleteInterviewsCountInNoSeverity) {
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

}  // namespace
}  // namespace voruvezirud
