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

// The severity of a row's score, and what the course shows of remission
// with the codes of the most severe level of the episode before it; as of
// the last complete assessment when that is overdue, since the record says
// nothing of the time since.
void writeSeverity(Page& page, const History& history, const Course& course,
                   const Assessment& shown) {
  page << severityOf(shown);
  if (course.remission == Remission::kNone) return;
  page << "; " << remissionCodes(course.remissionBand, course.remission);
  if ((course.flags & (kOverdue | kLost)) != 0) {
    page << " as of "
         << typedForm(history.assessments()[course.remissionTo].date);
  }
}

// The changes of the trend's last score since the previous one on another
// day and since the episode's baseline; none when the last complete score
// is of a day of two scores, which makes no trend.
void writeChanges(Page& page, const History& history, const Course& course) {
  if (course.last == kNoAssessment || course.last != course.scored.back()) {
    return;
  }
  const int last = history.assessments()[course.last].score;
  const char* lead = ". Since ";
  if (course.previous != kNoAssessment) {
    page << lead << "previous "
         << signedDifference(last -
                             history.assessments()[course.previous].score);
    lead = ", since ";
  }
  if (course.baseline != course.last) {
    page << lead << "baseline "
         << signedDifference(last -
                             history.assessments()[course.baseline].score);
  }
}

// The episode of care: its start, its baseline score and its weeks to the
// page's date.
void writeEpisode(Page& page, const History& history, const Course& course) {
  const Assessment& start =
      history.assessments()[course.scored[course.episode]];
  const Assessment& baseline =
      history.assessments()[course.baseline == kNoAssessment
                                ? course.scored[course.episode]
                                : course.baseline];
  page << ". Episode from " << typedForm(start.date) << ", baseline "
       << std::to_string(baseline.score);
  if (history.settings().date == 0) return;
  const std::int64_t weeks =
      (dayNumber(history.settings().date) - dayNumber(start.date)) / 7;
  page << ", " << std::to_string(weeks) << (weeks == 1 ? " week" : " weeks");
}

// Each day of two complete scores that differ, with its scores in the
// file's order.
void writeConflicts(Page& page, const History& history, const Course& course) {
  for (std::uint32_t day : course.conflictDays) {
    page << ". Scores of " << typedForm(day) << ":";
    const char* between = " ";
    for (std::uint32_t k : course.scored) {
      const Assessment& a = history.assessments()[k];
      if (a.date != day) continue;
      page << between << std::to_string(a.score);
      between = ", ";
    }
    page << " (no trend)";
  }
}

// The last complete assessment (or, without one, the latest) with the
// changes beside its score, the episode, the last contact, the days since
// the last complete assessment and when the next is due.
void writeLastScore(Page& page, const History& history, const Client& client,
                    const Assessment& shown) {
  const Course& course = client.course;
  page << (complete(shown) ? ". Last complete " : ". Latest ");
  writeDate(page, history, shown, /*whole=*/true);
  page << ": " << std::to_string(shown.score);
  if (complete(shown)) {
    page << ", ";
    writeSeverity(page, history, course, shown);
  } else {
    page << " (partial count), incomplete: " << std::to_string(shown.answered)
         << " of " << std::to_string(kCriterionCount) << " answered";
  }
  if (course.scored.empty()) return;
  writeChanges(page, history, course);
  writeEpisode(page, history, course);
  writeConflicts(page, history, course);
  // The last contact where it is not the last complete assessment, whose
  // date the line gives already: every word of 5,000 lines costs the print.
  if (course.latest != course.scored.back()) {
    const Assessment& contact = history.assessments()[course.latest];
    page << ". Last contact " << typedForm(contact.date)
         << (complete(contact) ? "" : " (incomplete)");
  }
  if (history.settings().date != 0) {
    const std::int64_t last = dayNumber(shown.date);
    const std::int64_t days = dayNumber(history.settings().date) - last;
    page << ". " << std::to_string(days) << (days == 1 ? " day" : " days")
         << " since, next due "
         << typedForm(dateOfDay(last + history.settings().overdueDays));
  }
}

// Each assessment of an implausible date with its score and its date as
// typed, so that no score is hidden by a typo: "8, severe, typed
// 10/03/2062: implausible".
void writeDoubtful(Page& page, const History& history, const Course& course) {
  for (std::uint32_t k : course.doubtful) {
    const Assessment& a = history.assessments()[k];
    page << ". Also " << std::to_string(a.score);
    if (complete(a)) {
      page << ", " << severityOf(a);
    } else {
      page << " (partial count)";
    }
    page << ", typed ";
    if (a.date == 0) {
      page.escaped(history.undatedText(a));
    } else {
      page << typedForm(a.date);
    }
    page << ": implausible";
  }
}

// The other records that may be the same person, each named and linked to
// its line, which stands next to this one.
void writeOthers(Page& page, const History& history, const Client& client) {
  if (client.duplicates < 0) return;
  const char* between = ". Possibly the same person as ";
  for (std::uint32_t c :
       history.duplicates()[static_cast<std::size_t>(client.duplicates)]) {
    const Client& other = history.clients()[c];
    if (&other == &client) continue;
    page << between << "<a href=\"#" << other.anchor << "-row\">";
    writeLinkName(page, other);
    page << "</a>";
    between = "; ";
  }
}

// A client's line: the name, linked to its section, the flags, then the
// last complete assessment (or, without one, the latest) with the changes
// beside its score, the days since it and when the next is due, and the
// birth date. Each value is named in the line, as a table's headings would
// name it: a line of text costs a browser far less to print than a table
// row of cells (a page of 5,000 clients printed its caseload in 5.8 GB as
// a table, and in 1.4 GB as lines), reads in order with a screen reader,
// and wraps at any width with the flags beside the name.
void writeCaseloadRow(Page& page, const History& history,
                      const Client& client) {
  const Course& course = client.course;
  const Assessment& shown =
      history.assessments()[course.scored.empty() ? course.latest
                                                  : course.scored.back()];
  page << "<li id=\"" << client.anchor << "-row\"><a href=\"#" << client.anchor
       << "\">";
  writeLinkName(page, client);
  page << "</a>";
  if (course.flags != 0) {
    page << ": <b class=\"flags\">";
    writeFlags(page, course);
    page << "</b>";
  }
  if (shown.doubts == 0) writeLastScore(page, history, client, shown);
  writeDoubtful(page, history, course);
  writeOthers(page, history, client);
  // The birth date where it is in doubt; a namesake's is in its link.
  if ((course.flags & kDoubtfulBirth) != 0) {
    page << ". ";
    writeBorn(page, client);
  } else {
    page << ".";
  }
  page << "</li>\n";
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
      page << "<span>" << letter << "</span>";
    } else {
      page << "<a href=\"#" << firsts[k]->anchor << "\">" << letter << "</a>";
    }
  }
  page << "\n</nav>\n";
}

// The groups' order, counts and rules, then the flags' rules, folded into
// a <details> so that the first client's line comes within the first screen.
void writeRules(Page& page, const History& history,
                const std::array<std::uint64_t, kCaseGroupCount>& counts) {
  page << "<details class=\"rules\"><summary>How the caseload is read: the "
          "rules of its groups and flags</summary>\n<p>The clients in groups, "
          "in this order; each client is in the first group whose rule it "
          "meets. Within a group, the higher last complete score comes first, "
          "then the longer time since it, then the name; a record to check "
          "goes by the highest score of any of its assessments, and possible "
          "duplicates stand together.</p>\n<ol class=\"groups\">";
  for (int g = 0; g < kCaseGroupCount; ++g) {
    page << "<li>";
    if (counts[static_cast<std::size_t>(g)] > 0) {
      page << "<a href=\"#group-" << std::to_string(g) << "\">"
           << kGroupTexts[g].name << "</a>";
    } else {
      page << kGroupTexts[g].name;
    }
    page << ": " << counts[static_cast<std::size_t>(g)]
         << (counts[static_cast<std::size_t>(g)] == 1 ? " client, "
                                                      : " clients, ")
         << kGroupTexts[g].holds << "</li>";
  }
  page << "</ol>\n<p>Flags: ";
  const std::uint64_t overdue =
      static_cast<std::uint64_t>(history.settings().overdueDays);
  for (int f = 0; f < kCaseFlagCount; ++f) {
    page << (f == 0 ? "" : "; ") << "<b>" << kFlagTexts[f].name << "</b>, ";
    if ((1u << f) == kLost) {
      page << "no contact, complete or not, for more than " << 2 * overdue
           << " days (twice the days to overdue) before the page's date; such "
              "a client is not flagged overdue as well";
    } else if ((1u << f) == kOverdue) {
      page << "the last complete assessment is more than " << overdue
           << " days before the page's date "
           << typedForm(history.settings().date);
    } else {
      page << kFlagTexts[f].meaning;
    }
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
          "any interview is contact. A line per client: the client, the "
          "flags, the last complete assessment's date, score and severity, "
          "the changes since the previous and the baseline, the episode's "
          "start, baseline and weeks, the last contact (where it is not the "
          "last complete assessment: an interview cut short), the days since "
          "the "
          "last complete assessment and the date the next is due, any "
          "assessment of an implausible date, the other records that may be "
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
    page << (f == 0 ? "" : ", ") << kFlagTexts[f].name;
  }
  page << ".</p>\n";
  writeRules(page, history, counts);
  page << "<p class=\"caption\" id=\"caseload-caption\">Caseload on "
       << typedForm(history.settings().date) << ": " << dueThisWeek
       << (dueThisWeek == 1 ? " client is" : " clients are")
       << " due this week.</p>\n";
  int group = -1;
  for (std::uint32_t c : history.caseload()) {
    const Client& client = history.clients()[c];
    if (client.course.group != group) {
      group = client.course.group;
      const std::uint64_t count = counts[static_cast<std::size_t>(group)];
      page << (c == history.caseload().front() ? "" : "</ul>\n")
           << "<h3 class=\"group\" id=\"group-" << std::to_string(group)
           << "\">" << kGroupTexts[group].name << ": " << count
           << (count == 1 ? " client" : " clients")
           << "</h3>\n<ul class=\"caseload\">\n";
    }
    writeCaseloadRow(page, history, client);
  }
  page << (history.caseload().empty() ? "" : "</ul>\n")
       << "<p class=\"back\"><a href=\"#caseload-print\" "
          "id=\"caseload-print\" class=\"print-one\">Print the caseload "
          "alone</a> (follow the link, then print)</p>\n</section>\n";
  page.flush();
}

}  // namespace voruvezirud
