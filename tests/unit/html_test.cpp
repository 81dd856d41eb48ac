// The HTML format: the warnings it gives as the reports come, and the
// problems' rows with their clients; how a browser renders a page of the
// questionnaire's own reports is checked by export_html.sh.
#include "export/html/html.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/base/format.h"
#include "html_fixture.h"

namespace voruvezirud {
namespace {

// Every implausible date is named as a warning of its report, whether the
// page leaves the assessment out of the course or only flags the client.
TEST(HtmlFormat, EveryImplausibleDateIsAWarning) {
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

// Each problem keeps its place; a damaged report names its client where
// its first line is whole, and stray bytes say they are no report's.
TEST(HtmlFormat, ProblemsKeepTheirPlaceAndNameTheirClient) {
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
