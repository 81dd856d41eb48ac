// The words the page says of a client in every place it names one.
#include "export/html/client_words.h"

#include <string>

namespace voruvezirud {

const FlagText kFlagTexts[kCaseFlagCount] = {
    {"worse",
     "the latest score is in a higher severity band than the one before"},
    {"not improving",
     "over two or more assessments, the score has not fallen by 2 or by a "
     "band since the first"},
    {"overdue", ""},  // said with the page's number of days
    {"possible duplicate",
     "another client has the same names and birth date when case, Unicode "
     "normalisation and invisible characters are set aside"},
    {"implausible date",
     "an assessment after the page's date, a birth date after an assessment, "
     "or an age over 120"},
    {"incomplete",
     "the latest interview ended before every criterion was answered"},
};

// Each name in an isolate of its own, so that neither can turn the other
// or the comma around.
void writeName(Page& page, const Client& client) {
  page.escaped(lastNameOf(client.identity), client.stray[1]) << ", ";
  page.escaped(firstNameOf(client.identity), client.stray[0]);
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
