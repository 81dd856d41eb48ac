// The page's charts: a client's course to scale in time, its long gaps
// shortened, the interviews it leaves out named in its caption.
#include "export/html/chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_fixture.h"

namespace voruvezirud {
namespace {

TEST(Chart, ChartOfOneDay) {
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
TEST(Chart, ChartToScaleInTimeWithLongGapsShortened) {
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

TEST(Chart, IncompleteInterviewIsNoPointOfTheCourse) {
  const std::string page = pageWithIncompleteInterviews();
  EXPECT_NE(page.find("<span role=\"cell\">2 (partial count)</span><span "
                      "role=\"cell\">incomplete: 3 of 11 answered</span><span "
                      "role=\"cell\" class=\"answers\">y y n - - - - - - - "
                      "-</span><span role=\"cell\">2, key "
                      "<code>000000000000</code></span>"),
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
TEST(Chart, ChartCaptionNamesTheIncompleteInterviewsLeftOut) {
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
TEST(Chart, LongHistoryChartsEveryAssessment) {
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

}  // namespace
}  // namespace voruvezirud
