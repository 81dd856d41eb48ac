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
// with the codes of the disorder before it.
void writeSeverity(Page& page, const History& history, const Course& course,
                   const Assessment& shown) {
  page << severityOf(shown);
  if (course.remission == Remission::kNone) return;
  const Assessment& full = history.assessments()[course.fullCriteria];
  const SeverityBand* band = bandFor(criteriaMet(full));
  page << "; "
       << remissionCodes(
              band == nullptr ? 3 : static_cast<int>(bandIndex(*band)),
              course.remission);
}

// A client's row: the last complete assessment (or, without one, the
// latest), the changes beside its score, the days since it and when the
// next is due, and the flags.
void writeCaseloadRow(Page& page, const History& history,
                      const Client& client) {
  const Course& course = client.course;
  const std::vector<std::uint32_t>& scored = course.scored;
  const Assessment& shown =
      history.assessments()[scored.empty() ? course.latest : scored.back()];
  page << "<tr id=\"" << client.anchor << "-row\"><th scope=\"row\"><a href=\"#"
       << client.anchor << "\">";
  writeLinkName(page, client);
  page << "</a></th><td class=\"flags\">";
  writeFlags(page, course.flags);
  page << "</td><td>";
  writeDate(page, history, shown, /*whole=*/true);
  page << "</td><td>" << std::to_string(shown.score);
  if (complete(shown)) {
    page << "</td><td>";
    writeSeverity(page, history, course, shown);
  } else {
    page << " (partial count)</td><td>incomplete: "
         << std::to_string(shown.answered) << " of "
         << std::to_string(kCriterionCount) << " answered";
  }
  const auto scoreAt = [&history, &scored](std::size_t k) {
    return history.assessments()[scored[k]].score;
  };
  page << "</td><td>";
  if (scored.size() >= 2) {
    page << signedDifference(scoreAt(scored.size() - 1) -
                             scoreAt(scored.size() - 2))
         << "</td><td>"
         << signedDifference(scoreAt(scored.size() - 1) - scoreAt(0));
  } else {
    page << "</td><td>";
  }
  page << "</td><td>";
  if (!scored.empty() && history.settings().date != 0) {
    const std::int64_t last = dayNumber(shown.date);
    page << std::to_string(dayNumber(history.settings().date) - last)
         << "</td><td>"
         << typedForm(dateOfDay(last + history.settings().overdueDays));
  } else {
    page << "</td><td>";
  }
  page << "</td><td>";
  page.escaped(bornOf(client.identity), client.stray[2]) << "</td></tr>\n";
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

// The groups' order and counts, then the flags' rules, then a row per
// client under its group's heading.
void writeCaseload(Page& page, const History& history) {
  std::array<std::uint64_t, kCaseGroupCount> counts{};
  for (const Client& client : history.clients()) ++counts[client.course.group];
  page << "<section aria-labelledby=\"caseload\">\n"
          "<h2 id=\"caseload\">Caseload</h2>\n<p>The clients in groups, in "
          "this order; each client is in the first group whose rule it "
          "meets. Within a group, the higher last complete score comes first, "
          "then the longer time since it, then the name.</p>\n<ol "
          "class=\"groups\">";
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
  for (int f = 0; f < kCaseFlagCount; ++f) {
    page << (f == 0 ? "" : "; ") << "<b>" << kFlagTexts[f].name << "</b>, ";
    if (f == 2) {
      page << "the last complete assessment is more than "
           << static_cast<std::uint64_t>(history.settings().overdueDays)
           << " days before the page's date "
           << typedForm(history.settings().date);
    } else {
      page << kFlagTexts[f].meaning;
    }
  }
  page << ". <b>In remission</b> (DSM-5): full criteria (2 or more) were met "
          "at an earlier complete assessment, and every complete assessment "
          "since, over 3 months or more (early) or 12 months or more "
          "(sustained), met no criterion but craving. A client in remission "
          "is not flagged not improving. The scores, changes and days are "
          "those of complete assessments.</p>\n<p class=\"back\"><a "
          "href=\"#caseload-print\" id=\"caseload-print\" "
          "class=\"print-one\">Print the caseload alone</a> (follow the "
          "link, then print)</p>\n"
          "<div class=\"wide\" tabindex=\"0\" role=\"region\" "
          "aria-labelledby=\"caseload-caption\">\n<table class=\"caseload\">"
          "\n<caption id=\"caseload-caption\">Caseload on "
       << typedForm(history.settings().date)
       << "</caption>\n<thead><tr><th scope=\"col\">Client</th>"
          "<th scope=\"col\">Flags</th>"
          "<th scope=\"col\">Last complete</th>"
          "<th scope=\"col\">Score</th><th scope=\"col\">Severity</th>"
          "<th scope=\"col\">Since previous</th>"
          "<th scope=\"col\">Since first</th>"
          "<th scope=\"col\">Days since</th>"
          "<th scope=\"col\">Next due</th>"
          "<th scope=\"col\">Born</th></tr></thead>\n";
  int group = -1;
  for (std::uint32_t c : history.caseload()) {
    const Client& client = history.clients()[c];
    if (client.course.group != group) {
      group = client.course.group;
      const std::uint64_t count = counts[static_cast<std::size_t>(group)];
      page << (c == history.caseload().front() ? "" : "</tbody>\n")
           << "<tbody>\n<tr class=\"group\"><th colspan=\"10\" "
              "scope=\"rowgroup\" id=\"group-"
           << std::to_string(group) << "\">" << kGroupTexts[group].name << ": "
           << count << (count == 1 ? " client" : " clients") << "</th></tr>\n";
    }
    writeCaseloadRow(page, history, client);
  }
  page << (history.caseload().empty() ? "" : "</tbody>\n")
       << "</table>\n</div>\n</section>\n";
  page.flush();
}

}  // namespace voruvezirud
