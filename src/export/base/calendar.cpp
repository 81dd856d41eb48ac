#include "export/base/calendar.h"

#include "platform/text.h"

namespace voruvezirud {
namespace {

// The names of the months, and of the days, Sunday first; HTTP's dates
// take a month's first three letters, and a day's in full or its first
// three.
constexpr const char* kMonthNames[] = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDayNames[] = {"Sunday",    "Monday",   "Tuesday",
                                     "Wednesday", "Thursday", "Friday",
                                     "Saturday"};

// Day 0 of the March-based count below is 01/03/0000; 01/01/1970 is this
// many days after it.
constexpr std::int64_t kDaysTo1970 = 719468;

int monthOf(std::uint32_t date) { return static_cast<int>(date / 100 % 100); }
int dayOf(std::uint32_t date) { return static_cast<int>(date % 100); }

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The two digits of a number from 0 to 99, or of its last two.
std::string twoDigits(std::uint32_t value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// The year in four digits, as typed: 0010, not 10.
std::string yearDigits(std::uint32_t date) {
  return twoDigits(date / 1000000) + twoDigits(date / 10000 % 100);
}

// The days from 01/01/1970 to a day of a month, which may run past the
// month's end (the 31st of February is in March): the proleptic Gregorian
// calendar in years that start in March, so that the leap day ends one,
// and in eras of 400 years, whose days repeat.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month,
                           std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear =
      (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - kDaysTo1970;
}

// The pieces of an HTTP date as they are read.
struct HttpDateFields {
  long long year = -1;
  // The year's last two digits, where the form gives no more (RFC 850).
  bool century = true;
  long long month = 0;
  long long day = -1;
  long long seconds = -1;
};

// Reads an HTTP date's pieces from the text, one field at a time, each
// field checked as it is read.
class DateReader {
 public:
  explicit DateReader(const std::string& text) : text_(text) {}
  // The exact character next.
  bool literal(char expected) {
    if (at_ >= text_.size() || text_[at_] != expected) return false;
    ++at_;
    return true;
  }
  // A day's name, in full or as its first three letters.
  bool dayName(bool full) {
    for (const char* day : kDayNames) {
      const std::string name = full ? day : std::string(day, 3);
      if (text_.compare(at_, name.size(), name) == 0) {
        at_ += name.size();
        return true;
      }
    }
    return false;
  }
  // A month's first three letters, as 1 to 12; 0 for none.
  long long month() {
    for (int m = 0; m < 12; ++m) {
      if (text_.compare(at_, 3, kMonthNames[m], 3) == 0) {
        at_ += 3;
        return m + 1;
      }
    }
    return 0;
  }
  // `digits` digits, or with a space before it where leadingSpace (the
  // day of an asctime date); -1 for none.
  long long number(std::size_t digits, bool leadingSpace = false) {
    if (leadingSpace && at_ < text_.size() && text_[at_] == ' ') {
      ++at_;
      --digits;
    }
    if (at_ + digits > text_.size()) return -1;
    long long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (!isAsciiDigit(text_[at_ + i])) return -1;
      value = value * 10 + (text_[at_ + i] - '0');
    }
    at_ += digits;
    return value;
  }
  // HH:MM:SS as seconds into the day (a leap second allowed); -1 for none.
  long long time() {
    const long long hour = number(2);
    if (hour < 0 || hour > 23 || !literal(':')) return -1;
    const long long minute = number(2);
    if (minute < 0 || minute > 59 || !literal(':')) return -1;
    const long long second = number(2);
    if (second < 0 || second > 60) return -1;
    return hour * 3600 + minute * 60 + second;
  }
  // Reads the field that a form's %-letter names; false when it is not
  // there.
  bool field(char letter, HttpDateFields& date) {
    switch (letter) {
      case 'a':
        return dayName(false);
      case 'A':
        return dayName(true);
      case 'b':
        return (date.month = month()) != 0;
      case 'd':
        return (date.day = number(2)) >= 0;
      case 'e':
        return (date.day = number(2, true)) >= 0;
      case 'Y':
        return (date.year = number(4)) >= 0;
      case 'y':
        date.century = false;
        return (date.year = number(2)) >= 0;
      case 'T':
        return (date.seconds = time()) >= 0;
      default:
        return false;
    }
  }
  bool done() const { return at_ == text_.size(); }

 private:
  const std::string& text_;
  std::size_t at_ = 0;
};

// HTTP's three forms, in strftime's letters for their fields; every other
// character stands for itself. A day's name starts each, and the three
// tell one another apart by what follows it.
constexpr const char* kHttpDateForms[] = {
    "%a, %d %b %Y %T GMT",  // IMF-fixdate
    "%A, %d-%b-%y %T GMT",  // RFC 850
    "%a %b %e %T %Y",       // asctime
};

// The text's fields by the form; false where the text does not follow it.
bool readForm(const std::string& text, const char* form, HttpDateFields& date) {
  DateReader reader(text);
  for (const char* at = form; *at != '\0'; ++at) {
    const bool read =
        *at == '%' ? reader.field(*++at, date) : reader.literal(*at);
    if (!read) return false;
  }
  return reader.done();
}

// The date's seconds since 1970, or -1 where a piece is out of range.
long long secondsAt(long long year, long long month, long long day,
                    long long seconds) {
  if (year < 0 || month == 0 || day < 1 || day > 31 || seconds < 0) return -1;
  return daysFromCivil(year, month, day) * 86400 + seconds;
}

// The year of two digits that is the latest not more than 50 years after
// now: a year 100 later is not more than 50 years ahead when the same day
// 50 years before it is not past now.
long long yearOfCentury(const HttpDateFields& date, std::time_t now) {
  long long year = 1900 + date.year;
  for (;;) {
    const long long earlier =
        secondsAt(year + 50, date.month, date.day, date.seconds);
    if (earlier < 0 || earlier > now) break;
    year += 100;
  }
  return year;
}

}  // namespace

std::uint32_t dateNumber(std::string_view typed) {
  if (typed.size() != 10 || typed[2] != '/' || typed[5] != '/') return 0;
  std::uint32_t digits[8];
  std::size_t next = 0;
  for (std::size_t k : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!isAsciiDigit(typed[k])) return 0;
    digits[next++] = static_cast<std::uint32_t>(typed[k] - '0');
  }
  const std::uint32_t day = digits[0] * 10 + digits[1];
  const std::uint32_t month = digits[2] * 10 + digits[3];
  const std::uint32_t year =
      digits[4] * 1000 + digits[5] * 100 + digits[6] * 10 + digits[7];
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      static_cast<int>(day) >
          daysInMonth(static_cast<int>(month), static_cast<int>(year))) {
    return 0;
  }
  return year * 10000 + month * 100 + day;
}

std::string typedForm(std::uint32_t date) {
  return twoDigits(date % 100) + "/" + twoDigits(date / 100 % 100) + "/" +
         yearDigits(date);
}

std::string isoForm(std::uint32_t date) {
  return yearDigits(date) + "-" + twoDigits(date / 100 % 100) + "-" +
         twoDigits(date % 100);
}

std::string monthForm(std::uint32_t date) {
  return std::string(kMonthNames[monthOf(date) - 1]) + " " + yearDigits(date);
}

std::int64_t dayNumber(std::uint32_t date) {
  return daysFromCivil(yearOf(date), monthOf(date), dayOf(date));
}

std::uint32_t wholeYears(std::uint32_t from, std::uint32_t to) {
  // MMDD is under 10000, so the difference's ten-thousands are the years
  // whose anniversary has come.
  return (to - from) / 10000;
}

std::uint32_t yearOf(std::uint32_t date) { return date / 10000; }

std::uint32_t firstOfMonth(std::uint32_t date) { return date / 100 * 100 + 1; }

std::uint32_t dateOfDay(std::int64_t day) {
  // Civil from days, the inverse of daysFromCivil().
  const std::int64_t z = day + kDaysTo1970;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe =
      (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return static_cast<std::uint32_t>(y * 10000 + m * 100 + d);
}

std::uint32_t monthsAfter(std::uint32_t date, std::uint32_t months) {
  const std::uint32_t month = date / 10000 * 12 + date / 100 % 100 - 1 + months;
  return month / 12 * 10000 + (month % 12 + 1) * 100 + date % 100;
}

std::uint32_t localDate() {
  const std::time_t now = std::time(nullptr);
  // The exporter has one thread, so the shared result is safe to read.
  const std::tm local = *std::localtime(&now);
  return static_cast<std::uint32_t>((local.tm_year + 1900) * 10000 +
                                    (local.tm_mon + 1) * 100 + local.tm_mday);
}

long long httpDate(const std::string& text, std::time_t now) {
  for (const char* form : kHttpDateForms) {
    HttpDateFields date;
    if (!readForm(text, form, date)) continue;
    const long long year = date.century ? date.year : yearOfCentury(date, now);
    return secondsAt(year, date.month, date.day, date.seconds);
  }
  return -1;
}

}  // namespace voruvezirud
