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

// A client's row: the latest assessment, the changes and the flags.
void writeCaseloadRow(Page& page, const History& history,
                      const Client& client) {
  const Course& course = client.course;
  const Assessment& latest = history.assessments()[course.latest];
  page << "<tr><th scope=\"row\"><a href=\"#" << client.anchor << "\">";
  writeName(page, client);
  page << "</a></th><td>";
  page.escaped(bornOf(client.identity), client.stray[2]) << "</td><td>";
  writeDate(page, history, latest, /*whole=*/true);
  page << "</td><td>" << std::to_string(latest.score);
  if (complete(latest)) {
    page << "</td><td>" << severityOf(latest);
  } else {
    page << " (partial count)</td><td>incomplete: "
         << std::to_string(latest.answered) << " of "
         << std::to_string(kCriterionCount) << " answered";
  }
  const std::vector<std::uint32_t>& scored = course.scored;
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
  writeFlags(page, course.flags);
  page << "</td></tr>\n";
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

// One row per client, flagged clients first.
void writeCaseload(Page& page, const History& history) {
  page << "<section aria-labelledby=\"caseload\">\n"
          "<h2 id=\"caseload\">Caseload</h2>\n<p>One row per client, those "
          "with a flag first, the most urgent flag first (in the order of "
          "this list), then by name. Flags: ";
  for (int f = 0; f < kCaseFlagCount; ++f) {
    page << (f == 0 ? "" : "; ") << "<b>" << kFlagTexts[f].name << "</b>, ";
    if (f == 2) {
      page << "the latest assessment is more than "
           << static_cast<std::uint64_t>(history.settings().overdueDays)
           << " days before the page's date "
           << typedForm(history.settings().date);
    } else {
      page << kFlagTexts[f].meaning;
    }
  }
  page << ". The changes compare complete assessments.</p>\n"
          "<div class=\"wide\" tabindex=\"0\" role=\"region\" "
          "aria-labelledby=\"caseload-caption\">\n<table class=\"caseload\">"
          "\n<caption id=\"caseload-caption\">Caseload on "
       << typedForm(history.settings().date)
       << "</caption>\n<thead><tr><th scope=\"col\">Client</th>"
          "<th scope=\"col\">Born</th><th scope=\"col\">Latest</th>"
          "<th scope=\"col\">Score</th><th scope=\"col\">Severity</th>"
          "<th scope=\"col\">Since previous</th>"
          "<th scope=\"col\">Since first</th>"
          "<th scope=\"col\">Flags</th></tr></thead>\n<tbody>\n";
  for (std::uint32_t c : history.caseload()) {
    writeCaseloadRow(page, history, history.clients()[c]);
  }
  page << "</tbody>\n</table>\n</div>\n</section>\n";
  page.flush();
}

}  // namespace voruvezirud
