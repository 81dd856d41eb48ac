// The caseload: its groups in order, its lines and their columns.
#include "export/html/caseload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html_fixture.h"

namespace voruvezirud {
namespace {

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
TEST(Caseload, CaseloadColumnsLineUp) {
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

// A record to check ranks by the highest score of any of its assessments:
// the mild 2 with a severe 8 of a mistyped date comes before a moderate 5.
TEST(Caseload, RecordToCheckRanksByItsHighestScore) {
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
TEST(Caseload, CaseloadInGroupsByNeed) {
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

}  // namespace
}  // namespace voruvezirud
