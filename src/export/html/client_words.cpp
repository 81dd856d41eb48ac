// The words the page says of a client in every place it names one.
#include "export/html/client_words.h"

#include <algorithm>
#include <string>

#include "report/scoring.h"

namespace voruvezirud {

const FlagText kFlagTexts[kCaseFlagCount] = {
    {"withdrawal new",
     "criterion 11, withdrawal, answered yes at the last complete assessment "
     "and not at the one before"},
    {"hazardous use new",
     "criterion 8, recurrent use in physically hazardous situations, answered "
     "yes at the last complete assessment and not at the one before"},
    {"relapse",
     "full criteria (2 or more) met again after early or sustained remission, "
     "named with the remission it ended: a new episode begins, flagged until "
     "it is 8 weeks old and has a second complete assessment"},
    {"worse",
     "the last complete score is 2 or more criteria above the complete one "
     "before it on another day, or above the episode's baseline"},
    {"new",
     "a score of 2 or more at the episode's only complete assessment, or in "
     "an episode under 8 weeks old that is not worse, and not overdue: a "
     "plan is due"},
    {"not improving",
     "the last complete score is 2 or more, the episode's baseline is at "
     "least 8 weeks before it, the score has not fallen by 2 criteria since "
     "the baseline (a band edge alone is no improvement), and it is not "
     "overdue"},
    {"lost to follow-up", ""},  // said with the page's number of days
    {"overdue", ""},            // likewise
    {"due this week",
     "the next assessment falls due from the page's date to 7 days after "
     "it"},
    {"possible duplicate",
     "another client has the same names when case, diacritics, punctuation "
     "and invisible characters are set aside (the Unicode Collation "
     "Algorithm's base letters), and the same birth date or one with the "
     "day and month swapped; the line names and links the other"},
    {"implausible date",
     "an assessment date that is not a calendar date or is after the page's "
     "date; that assessment is shown on the row with its typed date but left "
     "out of the course, and is no contact"},
    {"doubtful birth date",
     "a birth date that is not a calendar date, is after an assessment, or "
     "gives an age under 10 or over 120 at one; the scores still count"},
    {"same name, other birth date",
     "another client has the same names and another birth date"},
    {"two interviews on one day",
     "two complete assessments of one day with different scores; that day's "
     "scores make no trend until the record is mended, and the row shows "
     "them"},
    {"incomplete",
     "the latest interview ended before every criterion was answered; it is "
     "contact, and the row shows the last complete one"},
};

const GroupText kGroupTexts[kCaseGroupCount] = {
    {"Relapse", "flagged relapse"},
    {"Safety alert", "withdrawal or hazardous use new, and not a relapse"},
    {"Worse", "flagged worse, and none of those"},
    {"New",
     "flagged new, and none of those nor a possible duplicate, an implausible "
     "date or two interviews on one day"},
    {"Not improving", "flagged not improving, and none of those"},
    {"Lost to follow-up", "flagged lost to follow-up, and none of those"},
    {"Overdue", "flagged overdue, and none of those"},
    {"Check the record",
     "a possible duplicate, an implausible date or two interviews on one day "
     "and none of the first three groups; or a doubtful birth date or the "
     "same name with another birth date and none of the groups above"},
    {"Latest interview incomplete",
     "the latest interview incomplete, and none of those"},
    {"Improving",
     "the last complete score 2 or more criteria below the episode's "
     "baseline, not in remission, and none of those"},
    {"No change yet", "none of the other groups"},
    {"No disorder",
     "every complete score of the episode 0 or 1, never in remission, and "
     "none of those"},
    {"In remission", "in early or sustained remission, and none of those"},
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

std::string remissionWords(Remission remission) {
  return remission == Remission::kSustained ? "in sustained remission"
                                            : "in early remission";
}

// A table's date, which may break before its year in a narrow window
// unless it is to stay whole.
void writeDate(Page& page, const History& history, const Assessment& a,
               bool whole) {
  if (a.date != 0) {
    const std::string date = typedForm(a.date);
    page.text(date.substr(0, 6))
        .either(whole, "", "<wbr>")
        .text(date.substr(6));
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

// The flags as words, so that no colour has to tell them; a relapse named
// with the remission it ended.
void writeFlags(Page& page, const Course& course) {
  bool any = false;
  for (int f = 0; f < kCaseFlagCount; ++f) {
    if ((course.flags >> f & 1u) == 0) continue;
    page.either(any, ", ", "") << kFlagTexts[f].name;
    if ((1u << f) == kRelapse) {
      page << " after ";
      page.text(remissionWords(course.relapseAfter).substr(3));
    }
    any = true;
  }
}

}  // namespace voruvezirud
