// The words the page says of a client wherever it names one: the names,
// the birth date, an assessment's date and the caseload's flags.
#ifndef VORUVEZIRUD_EXPORT_HTML_CLIENT_WORDS_H_
#define VORUVEZIRUD_EXPORT_HTML_CLIENT_WORDS_H_

#include <cstdint>
#include <string>

#include "export/html/history.h"
#include "export/html/page_writer.h"

namespace voruvezirud {

// What each caseload flag is called, in CaseFlag's order, and what it
// means, for the caseload's key.
struct FlagText {
  Literal name;
  Literal meaning;
};
extern const FlagText kFlagTexts[kCaseFlagCount];

// What each caseload group is called, in CaseGroup's order, and which
// clients it holds, for the words above the caseload.
struct GroupText {
  Literal name;
  Literal holds;
};
extern const GroupText kGroupTexts[kCaseGroupCount];

// "Berg, Anna": each name in an isolate of its own, so that neither can
// turn the other or the comma around.
void writeName(Page& page, const Client& client);

// The same in an attribute or an SVG title, where no element can stand:
// each name between U+2068 and U+2069.
void writeIsolatedName(Page& page, const Client& client);

// A link's text for a client: the name, and for a client whose names
// another client shares, the birth date too ("Berg, Anna, born
// 02/05/1980"), so that two links never read alike.
void writeLinkName(Page& page, const Client& client);

// "mild, in early remission: 305.00 / F10.11": a disorder of that band
// (an index of the verdict table) in remission, with its DSM-5 and
// ICD-10-CM codes.
std::string remissionCodes(int band, Remission remission);

// "in early remission" or "in sustained remission".
std::string remissionWords(Remission remission);

// "Born 02/05/1980." or "Birth date not given."
void writeBorn(Page& page, const Client& client);

// A table's date, which may break before its year in a narrow window
// unless it is to stay whole; a date that is not one as typed, and said.
void writeDate(Page& page, const History& history, const Assessment& a,
               bool whole = false);

// The course's flags as words, so that no colour has to tell them: "relapse
// after early remission, worse".
void writeFlags(Page& page, const Course& course);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_CLIENT_WORDS_H_
