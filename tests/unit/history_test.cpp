// The page's model of the clients' histories: who a client is, their
// courses' flags and groups by the clinical rules, namesakes and possible
// duplicates, and the order of names.
#include "export/html/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "html_fixture.h"
#include "platform/sha256.h"
#include "written_report.h"

namespace voruvezirud {
namespace {

// A byte that is not valid in the encoding reaches the page named, the same
// text that a client may have typed; the two are still two clients. Years
// before 1000 keep their four digits.
TEST(History, ClientsAreTheirWordsAsTheFileHoldsThem) {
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

TEST(History, ClientCasesByClinicalRules) {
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

// Namesakes with other birth dates point to each other, and links to them
// carry the birth date; a possible duplicate is flagged as such, not as a
// namesake of its own match.
TEST(History, NamesakesPointToEachOther) {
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
            3U);  // the caseload's link, and the other section's twice: its
                  // note and its lines that mend the record
  EXPECT_EQ(occurrences(page,
                        "<b class=\"flags\">new, same name, other birth "
                        "date</b>"),
            2U);
}

// A pair that a correction keeps apart is flagged neither as possible
// duplicates nor as namesakes of each other, while each stays flagged with
// a third client it was not kept apart from.
TEST(History, PairsKeptApartAreNotFlagged) {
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
TEST(History, PossibleDuplicatesStandTogetherAndLinkEachOther) {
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
TEST(History, NamesakesByBirthDate) {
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

}  // namespace
}  // namespace voruvezirud
