// What a report's fields mean beyond their text, for every format that
// identifies clients or shows dates: the client's identity digest and a
// typed DD/MM/YYYY date read as a calendar date.
#ifndef VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_
#define VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/report_reader.h"

namespace voruvezirud {

// A typed DD/MM/YYYY date that is a real calendar date, years 0001 to 9999.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  // YYYY-MM-DD, FHIR's and ISO 8601's form.
  std::string iso() const;
  // YYYYMMDD as a number, which orders dates as time does.
  std::uint32_t key() const;
};

// The date the text names, read once; nothing for any other text, which is
// never guessed at.
std::optional<CalendarDate> calendarDate(std::string_view typed);

// How many criteria the report has an answer to; fewer than all of them
// make an incomplete interview, whose yes-tally is no score.
std::size_t answeredCriteria(const AssessmentRecord& record);

// The digest of a client's identity as the file holds it (the report's
// clientIdentity).
ReportDigest clientDigest(const ReadReport& report);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_REPORT_FIELDS_H_
