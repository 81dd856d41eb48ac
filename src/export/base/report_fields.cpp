#include "export/base/report_fields.h"

#include <utility>

#include "platform/sha256.h"
#include "platform/text.h"

namespace voruvezirud {
namespace {

int twoDigits(std::string_view text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<CalendarDate> calendarDate(std::string_view typed) {
  if (typed.size() != 10 || typed[2] != '/' || typed[5] != '/') {
    return std::nullopt;
  }
  for (std::size_t k : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!isAsciiDigit(typed[k])) return std::nullopt;
  }
  const int day = twoDigits(typed, 0);
  const int month = twoDigits(typed, 3);
  const int year = twoDigits(typed, 6) * 100 + twoDigits(typed, 8);
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > daysInMonth(month, year)) {
    return std::nullopt;
  }
  return CalendarDate{year, month, day};
}

std::string CalendarDate::iso() const {
  std::string text;
  for (const auto& [value, digits] :
       {std::pair{year, 4}, std::pair{month, 2}, std::pair{day, 2}}) {
    if (!text.empty()) text += '-';
    const std::string number = std::to_string(value);
    text.append(static_cast<std::size_t>(digits) - number.size(), '0');
    text += number;
  }
  return text;
}

std::uint32_t CalendarDate::key() const {
  return static_cast<std::uint32_t>(year * 10000 + month * 100 + day);
}

ReportDigest clientDigest(const ReadReport& report) {
  return sha256(report.clientIdentity);
}

std::size_t answeredCriteria(const AssessmentRecord& record) {
  std::size_t answered = 0;
  for (const char answer : record.answers) answered += answer != kNoAnswer;
  return answered;
}

}  // namespace voruvezirud
