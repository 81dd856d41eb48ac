// The words the page says of a client in every place it names one.
#include "export/html/client_words.h"

#include <algorithm>
#include <string>

#include "report/scoring.h"

namespace voruvezirud {

const FlagText kFlagTexts[kCaseFlagCount] = {
    {"worse",
     "the last complete score is 2 or more criteria above the complete one "
     "before it"},
    {"not improving",
     "the last complete score is 2 or more, at least 8 weeks after the "
     "first complete one, and has not fallen by 2 criteria or a band since "
     "it"},
    {"overdue", ""},  // said with the page's number of days
    {"possible duplicate",
     "another client has the same names and birth date when case, Unicode "
     "normalisation and invisible characters are set aside"},
    {"implausible date",
     "an assessment date that is not a calendar date or is after the page's "
     "date; that assessment is shown on the row with its typed date but left "
     "out of the course, and is no contact"},
    {"same name, other birth date",
     "another client has the same names and another birth date"},
    {"incomplete",
     "the latest interview ended before every criterion was answered; the "
     "row shows the last complete one"},
    {"doubtful birth date",
     "a birth date that is not a calendar date, is after an assessment, or "
     "gives an age under 10 or over 120 at one; the scores still count"},
};

const GroupText kGroupTexts[kCaseGroupCount] = {
    {"Worse", "flagged worse"},
    {"Not improving", "flagged not improving, and not worse"},
    {"Overdue", "overdue, and neither of those"},
    {"Check the record",
     "a possible duplicate, an implausible date, a doubtful birth date or the "
     "same name with another birth date, and none of those"},
    {"Latest interview incomplete", "the latest interview incomplete only"},
    {"On track", "no flag, and not in remission"},
    {"In remission", "in early or sustained remission, with no flag"},
};

// Each name in an isolate of its own, so that neither can turn the other
// or the comma around.
void writeName(Page& page, const Client& client) {
  page.escaped(lastNameOf(client.identity), client.stray[1]) << ", ";
  page.escaped(firstNameOf(client.identity), client.stray[0]);
}

void writeIsolatedName(Page& page, const Client& client) {
  page.isolated(lastNameOf(client.identity)) << ", ";
  page.isolated(firstNameOf(client.identity));
}

void writeLinkName(Page& page, const Client& client) {
  writeName(page, client);
  if (client.namesakes < 0) return;
  if (bornOf(client.identity).empty()) {
    page << ", birth date not given";
  } else {
    page << ", born ";
    page.escaped(bornOf(client.identity), client.stray[2]);
  }
}

std::string remissionCodes(int band, Remission remission) {
  // Mild in remission is 305.00 / F10.11; moderate and severe are 303.90 /
  // F10.21.
  const SeverityBand& before =
      kVerdictTable[static_cast<std::size_t>(std::clamp(band, 1, 3))];
  return std::string(before.severity) + ", " + remissionWords(remission) +
         (band <= 1 ? ": 305.00 / F10.11" : ": 303.90 / F10.21");
}

const char* remissionWords(Remission remission) {
  return remission == Remission::kSustained ? "in sustained remission"
                                            : "in early remission";
}

// A table's date, which may break before its year in a narrow window
// unless it is to stay whole.
void writeDate(Page& page, const History& history, const Assessment& a,
               bool whole) {
  if (a.date != 0) {
    const std::string date = typedForm(a.date);
    page << date.substr(0, 6) << (whole ? "" : "<wbr>") << date.substr(6);
  } else {
    page.escaped(history.undatedText(a)) << " (not a valid date)";
  }
}

// "Born 02/05/1980." or "Birth date not given."
void writeBorn(Page& page, const Client& client) {
  if (bornOf(client.identity).empty()) {
    page << "Birth date not given.";
  } else {
    page << "Born ";
    page.escaped(bornOf(client.identity), client.stray[2]) << ".";
  }
}

// The flags as words, so that no colour has to tell them.
void writeFlags(Page& page, std::uint8_t flags) {
  bool any = false;
  for (int f = 0; f < kCaseFlagCount; ++f) {
    if ((flags >> f & 1u) == 0) continue;
    page << (any ? ", " : "") << kFlagTexts[f].name;
    any = true;
  }
}

}  // namespace voruvezirud
