// The words the page says of a client wherever it names one: the names,
// the birth date, an assessment's date and the caseload's flags.
#ifndef VORUVEZIRUD_EXPORT_HTML_CLIENT_WORDS_H_
#define VORUVEZIRUD_EXPORT_HTML_CLIENT_WORDS_H_

#include <cstdint>

#include "export/html/history.h"
#include "export/html/page_text.h"

namespace voruvezirud {

// What each caseload flag is called, in CaseFlag's order, and what it
// means, for the caseload's key.
struct FlagText {
  const char* name;
  const char* meaning;
};
extern const FlagText kFlagTexts[kCaseFlagCount];

// "Berg, Anna": each name in an isolate of its own, so that neither can
// turn the other or the comma around.
void writeName(Page& page, const Client& client);

// "Born 02/05/1980." or "Birth date not given."
void writeBorn(Page& page, const Client& client);

// A table's date, which may break before its year in a narrow window
// unless it is to stay whole; a date that is not one as typed, and said.
void writeDate(Page& page, const History& history, const Assessment& a,
               bool whole = false);

// The flags as words, so that no colour has to tell them.
void writeFlags(Page& page, std::uint8_t flags);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_HTML_CLIENT_WORDS_H_
