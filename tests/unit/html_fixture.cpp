// The HTML page's tests' reports, pages and table of clinical cases.
#include "html_fixture.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/base/format.h"
#include "export/html/html.h"
#include "written_report.h"

namespace voruvezirud {

// The report of a client with `yes` criteria answered 'y' and the rest of
// the first `answered` answered 'n' (the others left unanswered, as when the
// input ends early), that states the score `stated`.
ReadReport makeReport(std::uint64_t number, const std::string& date,
                      const std::string& first, int yes, int stated,
                      const std::string& born, int answered) {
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
                    const std::string& answers, const std::string& first,
                    const std::string& born) {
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

const std::vector<ClientCase> kClientCases = {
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
     "trend). 19 days since it<span class=\"mend-link\">. <a "
     "href=\"#c-8d68e6911477-mend\">"},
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
     "<bdi>31/02/2026</bdi>: implausible<span class=\"mend-link\">. <a "
     "href=\"#c-8d68e6911477-mend\">How to mend the record</a></span>.</li>"},
    {"a severe 8 typed in 2062 stays on the row beside the mild 2",
     {{"02/03/2026", "2"}, {"10/03/2062", "8"}},
     kGroupCheckRecord,
     kNew | kImplausibleDate,
     ". 2, mild, 02/03/2026. 2 weeks. Seen 02/03/2026. Due 31/05/2026. Episode "
     "from 02/03/2026, baseline 2. 18 days since it. Also 8, severe, typed "
     "10/03/2062: implausible<span class=\"mend-link\">. <a "
     "href=\"#c-8d68e6911477-mend\">How to mend the record</a></span>.</li>"},
    {"a date not typed DD/MM/YYYY is no contact, and the record is checked",
     {{"01/12/2025", "3"}, {"5/1/2026", "3"}},
     kGroupCheckRecord,
     kOverdue | kImplausibleDate,
     "Due 01/03/2026. Episode from 01/12/2025, baseline 3. 109 days since it. "
     "Also 3, mild, typed <bdi>5/1/2026</bdi>: implausible<span "
     "class=\"mend-link\">"},
    {"an only assessment of a client over 120 still counts, and falls due",
     {{"09/10/2025", "8"}},
     kGroupOverdue,
     kOverdue | kDoubtfulBirth,
     ". 8, severe, 09/10/2025. 23 weeks. Seen 09/10/2025. Due 07/01/2026. "
     "Episode from 09/10/2025, baseline 8. 162 days since it<span "
     "class=\"mend-link\">. <a "
     "href=\"#c-cdd11d5e3481-mend\">How to mend the record</a></span>. Born "
     "<bdi>01/01/1890</bdi>.",
     "01/01/1890"},
    {"a client born this year still has its score counted",
     {{"01/03/2026", "7"}},
     kGroupNew,
     kNew | kDoubtfulBirth,
     ". 7, severe, 01/03/2026. 2 weeks. Seen 01/03/2026. Due 30/05/2026. "
     "Episode from 01/03/2026, baseline 7. 19 days since it<span "
     "class=\"mend-link\">. <a "
     "href=\"#c-cc67760152c6-mend\">How to mend the record</a></span>. Born "
     "<bdi>01/01/2026</bdi>.",
     "01/01/2026"},
    {"a birth date that is no calendar date is flagged",
     {{"01/12/2025", "6"}, {"01/03/2026", "11"}},
     kGroupSafety,
     kWithdrawalNew | kHazardousNew | kWorse | kNotImproving | kDoubtfulBirth,
     ". 11, severe, 01/03/2026. Previous +5",
     "31/04/1977"},
};

}  // namespace voruvezirud
