// Dates, the one place the exporter reads, counts and writes them: a typed
// DD/MM/YYYY date as a date number, its day number and back, months after
// it, its typed, ISO and month forms, today's local date, and the dates of
// HTTP's headers.
#ifndef VORUVEZIRUD_EXPORT_BASE_CALENDAR_H_
#define VORUVEZIRUD_EXPORT_BASE_CALENDAR_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace voruvezirud {

// A date number is YYYYMMDD, which orders dates as time does; 0 is no date.
// The typed date's number when it is DD/MM/YYYY and a real calendar date,
// years 0001 to 9999; 0 for any other text, which is never guessed at.
std::uint32_t dateNumber(std::string_view typed);

// A date number as it was typed, DD/MM/YYYY.
std::string typedForm(std::uint32_t date);

// YYYY-MM-DD, FHIR's and ISO 8601's form.
std::string isoForm(std::uint32_t date);

// The date's month as a reader names it, the year in four digits as typed:
// "March 2026", "January 0010".
std::string monthForm(std::uint32_t date);

// The days from 01/01/1970 to the date (the proleptic Gregorian calendar,
// negative before it), so that two dates' difference is in days.
std::int64_t dayNumber(std::uint32_t date);

// The date number of a day number: dayNumber()'s inverse.
std::uint32_t dateOfDay(std::int64_t day);

// The whole years from one date to a later one: an age on the day.
std::uint32_t wholeYears(std::uint32_t from, std::uint32_t to);

// The year of a date, and the first day of its month.
std::uint32_t yearOf(std::uint32_t date);
std::uint32_t firstOfMonth(std::uint32_t date);

// The date `months` calendar months after the date, as a number that
// compares with dates: 30/11/2025 and 3 months is 30/02/2026, which lies
// between 28/02 and 01/03.
std::uint32_t monthsAfter(std::uint32_t date, std::uint32_t months);

// Today's date on the computer's clock, in its local time.
std::uint32_t localDate();

// An HTTP date in any of the three forms that HTTP allows, as seconds since
// 1970, or a negative number when the text is none: the IMF-fixdate "Sun,
// 06 Nov 1994 08:49:37 GMT" that servers send, and the obsolete RFC 850
// form "Sunday, 06-Nov-94 08:49:37 GMT" and asctime's "Sun Nov  6 08:49:37
// 1994", which a recipient must still read. An RFC 850 year is the latest
// with its two digits that is not more than 50 years after now.
long long httpDate(const std::string& text, std::time_t now);

}  // namespace voruvezirud

#endif  // VORUVEZIRUD_EXPORT_BASE_CALENDAR_H_
