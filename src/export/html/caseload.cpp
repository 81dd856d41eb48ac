// The top of the page for a clinic: the index of last names and the
// caseload, a row per client with those who need attention first.
#include "export/html/caseload.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/html/client_words.h"
#include "export/html/collation.h"
#include "platform/text.h"
#include "report/scoring.h"

namespace voruvezirud {
namespace {

// "+2", "−3" (a minus sign, U+2212) or "0".
std::string signedDifference(int difference) {
  if (difference > 0) return "+" + std::to_string(difference);
  if (difference < 0) return "\xE2\x88\x92" + std::to_string(-difference);
  return "0";
}

// The first character of a UTF-8 text that the collation does not pass
// over (as it does "<" or "'"), or an empty text.
std::string_view initialOf(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at + 1;
    while (end < text.size() &&
           (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) {
      ++end;
    }
    const std::string_view character = text.substr(at, end - at);
    if (collateLetters(character, "") != 0) return character;
    at = end;
  }
  return {};
}

// The characters of a UTF-8 text, as a font of fixed widths shows them.
std::size_t charactersOf(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++count;
  }
  return count;
}

// A column of the caseload's line: its text, then the spaces that fill it
// to its width, at least one. On a wide screen the line keeps its spaces in
// a font of fixed widths, so that the columns line up down the caseload
// with no element of their own (each costs the print); elsewhere, and in
// print, the spaces fold to one and the line reads as a sentence.
void writeColumn(Page& page, const std::string& text, std::size_t width) {
  const std::size_t used = charactersOf(text);
  page.text(text).text(std::string(used < width ? width - used : 1, ' '));
}

// A number right-aligned in a width, so that its digits line up.
std::string alignedRight(const std::string& number, std::size_t width) {
  const std::size_t used = charactersOf(number);
  return std::string(used < width ? width - used : 0, ' ') + number;
}

// The columns' widths in characters, each the widest text it holds and a
// space: the score and severity ("10, no valid verdict,"), its date, a
// change ("Previous +10,"), the weeks ("  12 weeks.") and the last contact.
constexpr std::size_t kScoreWidth = 22;
constexpr std::size_t kDateWidth = 12;
constexpr std::size_t kChangeWidth = 14;
constexpr std::size_t kWeeksWidth = 12;
constexpr std::size_t kContactWidth = 17;

// The change from a score to the last one, named, in its column; blank
// where there is none to give.
void writeChange(Page& page, const History& history, const Course& course,
                 std::uint32_t from, const char* name, const char* end) {
  std::string text;
  if (from != kNoAssessment) {
    text =
        std::string(name) + " " +
        alignedRight(signedDifference(history.assessments()[course.last].score -
                                      history.assessments()[from].score),
                     3) +
        end;
  }
  writeColumn(page, text, kChangeWidth);
}

// The changes of the trend's last score since the previous one on another
// day and since the episode's baseline; blank when the last complete score
// is of a day of two scores, which makes no trend.
void writeChanges(Page& page, const History& history, const Course& course) {
  const bool trend =
      course.last != kNoAssessment && course.last == course.scored.back();
  const bool baseline = trend && course.baseline != course.last;
  writeChange(page, history, course, trend ? course.previous : kNoAssessment,
              "Previous", baseline ? "," : ".");
  writeChange(page, history, course, baseline ? course.baseline : kNoAssessment,
              "baseline", ".");
}

// The weeks from the episode's start to the page's date, in their column.
void writeWeeks(Page& page, const History& history, const Course& course) {
  std::string text;
  if (history.settings().date != 0) {
    const Assessment& start =
        history.assessments()[course.scored[course.episode]];
    const std::int64_t weeks =
        (dayNumber(history.settings().date) - dayNumber(start.date)) / 7;
    text = alignedRight(std::to_string(weeks), 4) +
           inNumber(static_cast<std::uint64_t>(weeks), " week.", " weeks.");
  }
  writeColumn(page, text, kWeeksWidth);
}

// The episode of care's start and baseline score, after the columns.
void writeEpisode(Page& page, const History& history, const Course& course) {
  const Assessment& start =
      history.assessments()[course.scored[course.episode]];
  const Assessment& baseline =
      history.assessments()[course.baseline == kNoAssessment
                                ? course.scored[course.episode]
                                : course.baseline];
  page << ". Episode from ";
  page.text(typedForm(start.date)) << ", baseline ";
  page.number(baseline.score);
}

// What the course shows of remission, with the codes of the most severe
// level of the episode before it; as of the last complete assessment when
// that is overdue, since the record says nothing of the time since.
void writeRemission(Page& page, const History& history, const Course& course) {
  if (course.remission == Remission::kNone) return;
  std::string codes = remissionCodes(course.remissionBand, course.remission);
  codes[0] = static_cast<char>(codes[0] - 'a' + 'A');
  page << ". ";
  page.text(codes);
  if ((course.flags & (kOverdue | kLost)) != 0) {
    page << " as of ";
    page.text(typedForm(history.assessments()[course.remissionTo].date));
  }
}

// Each day of two complete scores that differ, with its scores in the
// file's order.
void writeConflicts(Page& page, const History& history, const Course& course) {
  for (std::uint32_t day : course.conflictDays) {
    page << ". Scores of ";
    page.text(typedForm(day)) << ":";
    bool first = true;
    for (std::uint32_t k : course.scored) {
      const Assessment& a = history.assessments()[k];
      if (a.date != day) continue;
      page.either(first, " ", ", ").number(a.score);
      first = false;
    }
    page << " (no trend)";
  }
}

// The latest interview of a client with no complete one: its partial
// count and how much was answered.
void writeLatestOnly(Page& page, const History& history,
                     const Assessment& shown) {
  page << ". Latest ";
  writeDate(page, history, shown, /*whole=*/true);
  page << ": ";
  page.number(shown.score) << " (partial count), incomplete: ";
  page.number(shown.answered) << " of ";
  page.number(kCriterionCount) << " answered";
}

// The last complete assessment in the line's columns: its score and
// severity, its date, the changes since the previous and the baseline, the
// weeks in the episode, the last contact (any interview) and when the next
// is due; then the episode's start and baseline, remission, the days of
// two scores and the days since the last complete assessment.
void writeLastScore(Page& page, const History& history, const Course& course,
                    const Assessment& shown) {
  page << ". ";
  writeColumn(page,
              alignedRight(std::to_string(shown.score), 2) + ", " +
                  severityOf(shown) + ",",
              kScoreWidth);
  writeColumn(page, typedForm(shown.date) + ".", kDateWidth);
  writeChanges(page, history, course);
  writeWeeks(page, history, course);
  writeColumn(
      page,
      "Seen " + typedForm(history.assessments()[course.latest].date) + ".",
      kContactWidth);
  const std::int64_t last = dayNumber(shown.date);
  page << "Due ";
  page.text(typedForm(dateOfDay(last + history.settings().overdueDays)));
  writeEpisode(page, history, course);
  writeRemission(page, history, course);
  writeConflicts(page, history, course);
  if (history.settings().date != 0) {
    const std::int64_t days = dayNumber(history.settings().date) - last;
    page << ". ";
    page.number(days).wordsFor(static_cast<std::uint64_t>(days), " day",
                               " days")
        << " since it";
  }
}

// Each assessment of an implausible date with its score and its date as
// typed, so that no score is hidden by a typo: "8, severe, typed
// 10/03/2062: implausible".
void writeDoubtful(Page& page, const History& history, const Course& course) {
  for (std::uint32_t k : course.doubtful) {
    const Assessment& a = history.assessments()[k];
    page << ". Also ";
    page.number(a.score);
    if (complete(a)) {
      page << ", ";
      page.text(severityOf(a));
    } else {
      page << " (partial count)";
    }
    page << ", typed ";
    if (a.date == 0) {
      page.escaped(history.undatedText(a));
    } else {
      page.text(typedForm(a.date));
    }
    page << ": implausible";
  }
}

// The other records that may be the same person, each named and linked to
// its line, which stands next to this one.
void writeOthers(Page& page, const History& history, const Client& client) {
  if (client.duplicates < 0) return;
  bool first = true;
  for (std::uint32_t c :
       history.duplicates()[static_cast<std::size_t>(client.duplicates)]) {
    const Client& other = history.clients()[c];
    if (&other == &client) continue;
    page.either(first, ". Possibly the same person as ", "; ") << "<a href=\"#";
    page.text(other.anchor) << "-row\">";
    writeLinkName(page, other);
    page << "</a>";
    first = false;
  }
}

// A client's line: the name, linked to its section, the flags, then the
// last complete assessment (or, without one, the latest) in the columns
// of a wide screen, and the birth date. Each value is named in the line,
// as a table's headings would name it: a line of text costs a browser far
// less to print than a table row of cells (a page of 5,000 clients printed
// its caseload in 5.8 GB as a table, 2.0 GB with a span per value, and
// 1.4 GB as lines), reads in order with a screen reader, and wraps at any
// width with the flags beside the name.
void writeCaseloadRow(Page& page, const History& history,
                      const Client& client) {
  const Course& course = client.course;
  const Assessment& shown =
      history.assessments()[course.scored.empty() ? course.latest
                                                  : course.scored.back()];
  page << "<li id=\"";
  page.text(client.anchor) << "-row\"><a href=\"#";
  page.text(client.anchor) << "\">";
  writeLinkName(page, client);
  page << "</a>";
  // An empty flags element keeps the columns of a line without flags.
  page.either(course.flags != 0, ": ", "") << "<b class=\"flags\">";
  writeFlags(page, course);
  page << "</b>";
  if (shown.doubts == 0) {
    if (course.scored.empty()) {
      writeLatestOnly(page, history, shown);
    } else {
      writeLastScore(page, history, course, shown);
    }
  }
  writeDoubtful(page, history, course);
  writeOthers(page, history, client);
  if ((course.flags & kRecordFlags) != 0) {
    page << "<span class=\"mend-link\">. <a href=\"#";
    page.text(client.anchor) << "-mend\">How to mend the record</a></span>";
  }
  // The birth date where it is in doubt; a namesake's is in its link.
  if ((course.flags & kDoubtfulBirth) != 0) {
    page << ". ";
    writeBorn(page, client);
  } else {
    page << ".";
  }
  page << "</li>\n";
}

// The columns' headings, over each group's lines on a wide screen; a
// screen reader skips them, as each value is named in its line.
void writeColumnHeads(Page& page) {
  page << "<p class=\"columns\" aria-hidden=\"true\"><span>Client</span>  "
          "<b class=\"flags\">Flags</b>  ";
  writeColumn(page, "Last complete score, date", kScoreWidth + kDateWidth);
  writeColumn(page, "Change since", 2 * kChangeWidth);
  writeColumn(page, "In episode", kWeeksWidth);
  writeColumn(page, "Last contact", kContactWidth);
  page << "Next due</p>\n";
}

}  // namespace

// A link per letter from A to Z to the first client section whose last
// name starts with it (by the collation's letters, so that "Öztürk" is
// under O), and the letters without one as plain text.
void writeIndex(Page& page, const History& history) {
  std::array<const Client*, 26> firsts{};
  for (std::uint32_t c : history.order()) {
    const Client& client = history.clients()[c];
    const std::string_view initial = initialOf(lastNameOf(client.identity));
    for (std::size_t k = 0; k < firsts.size(); ++k) {
      const char letter[] = {static_cast<char>('a' + k), '\0'};
      if (firsts[k] == nullptr && !initial.empty() &&
          collateLetters(initial, letter) == 0) {
        firsts[k] = &client;
      }
    }
  }
  page << "<nav class=\"index\" aria-label=\"Clients by last name, A to "
          "Z\">\n";
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    const std::string letter(1, static_cast<char>('A' + k));
    if (firsts[k] == nullptr) {
      page << "<span>";
      page.text(letter) << "</span>";
    } else {
      page << "<a href=\"#";
      page.text(firsts[k]->anchor) << "\">";
      page.text(letter) << "</a>";
    }
  }
  page << "\n</nav>\n";
}

// The groups in their order, each with its count of clients (linked to
// its heading where it has any) and its rule.
void writeGroupRules(Page& page,
                     const std::array<std::uint64_t, kCaseGroupCount>& counts) {
  page << "<p>The clients in groups, in this order; each client is in the "
          "first group whose rule it meets. Within a group, the higher last "
          "complete score comes first, then the longer time since it, then "
          "the name; a record to check goes by the highest score of any of "
          "its assessments, and possible duplicates stand together.</p>\n"
          "<ol class=\"groups\">";
  for (int g = 0; g < kCaseGroupCount; ++g) {
    page << "<li>";
    const std::uint64_t count = counts[static_cast<std::size_t>(g)];
    if (count > 0) {
      page << "<a href=\"#group-";
      page.number(g) << "\">" << kGroupTexts[g].name << "</a>";
    } else {
      page << kGroupTexts[g].name;
    }
    page << ": ";
    page.counted(count, " client, ", " clients, ")
        << kGroupTexts[g].holds << "</li>";
  }
  page << "</ol>\n";
}

// What flag f means: in the flags' table, but for the two whose rules
// count the page's days to overdue, which are said with that number.
void writeFlagMeaning(Page& page, const History& history, int f) {
  const std::uint64_t overdue =
      static_cast<std::uint64_t>(history.settings().overdueDays);
  if ((1u << f) == kLost) {
    page << "no contact, complete or not, for more than ";
    page.count(2 * overdue)
        << " days (twice the days to overdue) before the page's date; such "
           "a client is not flagged overdue as well";
  } else if ((1u << f) == kOverdue) {
    page << "the last complete assessment is more than ";
    page.count(overdue) << " days before the page's date ";
    page.text(typedForm(history.settings().date));
  } else {
    page << kFlagTexts[f].meaning;
  }
}

// The groups' order, counts and rules, then the flags' rules, folded into
// a <details> so that the first client's line comes within the first screen.
void writeRules(Page& page, const History& history,
                const std::array<std::uint64_t, kCaseGroupCount>& counts) {
  page << "<details class=\"rules\"><summary>How the caseload is read: the "
          "rules of its groups and flags</summary>\n";
  writeGroupRules(page, counts);
  page << "<p>Flags: ";
  for (int f = 0; f < kCaseFlagCount; ++f) {
    page.either(f == 0, "", "; ") << "<b>" << kFlagTexts[f].name << "</b>, ";
    writeFlagMeaning(page, history, f);
  }
  page << ". An <b>episode</b> of care begins at the first complete "
          "assessment and again at a relapse; its <b>baseline</b> is its "
          "first complete score. <b>In remission</b> (DSM-5): full criteria "
          "(2 or more) were met at an earlier complete assessment of the "
          "episode, and every complete assessment since, over 3 months or "
          "more (early) or 12 months or more (sustained), met no criterion "
          "but craving; the codes follow the most severe level of the "
          "episode before it. A client in remission is not flagged not "
          "improving. The scores, changes and days are those of complete "
          "assessments; the due date counts from the last complete one, and "
          "any interview is contact. A line per client: the client, the flags, "
          "the last complete assessment's score, severity and date, the "
          "changes since the previous and the baseline, the weeks in the "
          "episode, the last contact (any interview), the date the next "
          "assessment is due, then the episode's start and baseline, the "
          "remission, the scores of a day of two, the days since the last "
          "complete assessment, any assessment of an implausible date, the "
          "other records that may be "
          "the same person, and a doubtful birth date.</p>\n</details>\n";
}

// A one-line key of the flags and the rules folded below it, the count of
// clients due this week, then a row per client under its group's heading.
void writeCaseload(Page& page, const History& history) {
  std::array<std::uint64_t, kCaseGroupCount> counts{};
  std::uint64_t dueThisWeek = 0;
  for (const Client& client : history.clients()) {
    ++counts[client.course.group];
    if ((client.course.flags & kDueThisWeek) != 0) ++dueThisWeek;
  }
  page << "<section aria-labelledby=\"caseload\">\n"
          "<h2 id=\"caseload\">Caseload</h2>\n<p class=\"flag-key\">Flags, the "
          "safety alerts first: ";
  for (int f = 0; f < kCaseFlagCount; ++f) {
    page.either(f == 0, "", ", ") << kFlagTexts[f].name;
  }
  page << ".</p>\n";
  writeRules(page, history, counts);
  page << "<p class=\"caption\" id=\"caseload-caption\">Caseload on ";
  page.text(typedForm(history.settings().date)) << ": ";
  page.counted(dueThisWeek, " client is", " clients are")
      << " due this week.</p>\n";
  int group = -1;
  for (std::uint32_t c : history.caseload()) {
    const Client& client = history.clients()[c];
    if (client.course.group != group) {
      group = client.course.group;
      const std::uint64_t count = counts[static_cast<std::size_t>(group)];
      page.either(c == history.caseload().front(), "", "</ul>\n")
          << "<h3 class=\"group\" id=\"group-";
      page.number(group) << "\">" << kGroupTexts[group].name << ": ";
      page.counted(count, " client", " clients") << "</h3>\n";
      writeColumnHeads(page);
      page << "<ul class=\"caseload\">\n";
    }
    writeCaseloadRow(page, history, client);
  }
  page.either(history.caseload().empty(), "", "</ul>\n")
      << "<p class=\"back\"><a href=\"#caseload-print\" "
         "id=\"caseload-print\" class=\"print-one\">Print the caseload "
         "alone</a> (follow the link, then print)</p>\n</section>\n";
  page.flush();
}

}  // namespace voruvezirud
