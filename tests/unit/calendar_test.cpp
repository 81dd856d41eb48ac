#include "export/base/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace voruvezirud {
namespace {

TEST(Calendar, OnlyRealCalendarDatesTypedDdMmYyyyAreDates) {
  struct Case {
    const char* typed;
    const char* iso;  // nullptr: not a date
  };
  const Case cases[] = {
      {"02/05/1980", "1980-05-02"},
      {"29/02/2000", "2000-02-29"},
      {"29/02/2024", "2024-02-29"},
      {"31/12/1999", "1999-12-31"},
      {"01/01/0001", "0001-01-01"},
      {"31/12/9999", "9999-12-31"},
      {"29/02/2001", nullptr},
      {"29/02/1900", nullptr},
      {"31/02/2000", nullptr},
      {"31/04/2021", nullptr},
      {"00/01/2000", nullptr},
      {"01/13/2000", nullptr},
      {"01/00/2000", nullptr},
      {"01/01/0000", nullptr},
      {"2/5/1980", nullptr},
      {"02-05-1980", nullptr},
      {"02/05/1980x", nullptr},
      {" 2/05/1980", nullptr},
      {"1980/05/02", nullptr},
      {"ab/cd/efgh", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::uint32_t date = dateNumber(c.typed);
    if (c.iso == nullptr) {
      EXPECT_EQ(date, 0u) << c.typed;
      continue;
    }
    EXPECT_EQ(isoForm(date), c.iso) << c.typed;
    EXPECT_EQ(typedForm(date), c.typed);
  }
  // The number orders dates as time does.
  EXPECT_LT(dateNumber("31/12/1999"), dateNumber("01/01/2000"));
  EXPECT_LT(dateNumber("30/01/2026"), dateNumber("01/02/2026"));
}

TEST(Calendar, YearsKeepTheirFourDigitsInEveryForm) {
  const std::uint32_t date = dateNumber("05/01/0010");
  EXPECT_EQ(typedForm(date), "05/01/0010");
  EXPECT_EQ(isoForm(date), "0010-01-05");
  EXPECT_EQ(monthForm(date), "January 0010");
  EXPECT_EQ(monthForm(dateNumber("31/12/2026")), "December 2026");
}

TEST(Calendar, DayNumbersCountDaysFrom1970) {
  // The ends of the years a date may have, as Python's datetime counts them.
  EXPECT_EQ(dayNumber(19700101), 0);
  EXPECT_EQ(dayNumber(10101), -719162);
  EXPECT_EQ(dayNumber(99991231), 2932896);
  EXPECT_EQ(dayNumber(20260301) - dayNumber(20260228), 1);
  EXPECT_EQ(dayNumber(20240301) - dayNumber(20240228), 2);
  EXPECT_EQ(dayNumber(20260101) - dayNumber(20250101), 365);
  // 1904 to 2000: 25 leap days, 1900 none.
  EXPECT_EQ(dayNumber(20000301) - dayNumber(19000301), 36525);
}

TEST(Calendar, EachDayNumberIsOneCalendarDateAndBack) {
  // Every day of the first 400-year era, the years around 1970 and 2000
  // and the last year, each a real date and the day after the one before.
  const std::uint32_t spans[][2] = {
      {10101, 4020101}, {18991231, 21010101}, {99980101, 99991231}};
  for (const auto& [from, to] : spans) {
    std::uint32_t before = 0;
    for (std::int64_t day = dayNumber(from); day <= dayNumber(to); ++day) {
      const std::uint32_t date = dateOfDay(day);
      ASSERT_EQ(dateNumber(typedForm(date)), date) << day;
      ASSERT_EQ(dayNumber(date), day) << date;
      ASSERT_LT(before, date) << day;
      before = date;
    }
  }
}

TEST(Calendar, MonthsAfterKeepTheDayForComparing) {
  struct Case {
    std::uint32_t date;
    std::uint32_t months;
    std::uint32_t after;
  };
  const Case cases[] = {
      {20260115, 3, 20260415},
      {20251215, 1, 20260115},
      {20260131, 12, 20270131},
      {20250101, 36, 20280101},
      // No 30/02: between 28/02 and 01/03, as a date number compares.
      {20251130, 3, 20260230},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monthsAfter(c.date, c.months), c.after) << c.date;
  }
}

TEST(Calendar, WholeYearsCountOnlyAnniversariesThatHaveCome) {
  struct Case {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t years;
  };
  const Case cases[] = {
      {19800502, 20260501, 45},
      {19800502, 20260502, 46},
      {19800502, 19800502, 0},
      // Born on a leap day: a year older on 01/03 in a common year.
      {20000229, 20010228, 0},
      {20000229, 20010301, 1},
      {20000229, 20040228, 3},
      {20000229, 20040229, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wholeYears(c.from, c.to), c.years) << c.from << " " << c.to;
  }
  EXPECT_EQ(yearOf(20261231), 2026u);
  EXPECT_EQ(firstOfMonth(20261231), 20261201u);
}

TEST(Calendar, HttpDatesInTheirThreeForms) {
  // Wed, 21 Oct 2026 07:28:00 GMT.
  constexpr std::time_t kNow = 1792567680;
  constexpr long long kRfcExample = 784111777;  // 06/11/1994 08:49:37
  const auto at = [](std::uint32_t date, long long seconds) {
    return dayNumber(date) * 86400 + seconds;
  };
  struct Case {
    const char* text;
    long long seconds;  // -1: no date
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", kRfcExample},
      {"Sunday, 06-Nov-94 08:49:37 GMT", kRfcExample},
      {"Sun Nov  6 08:49:37 1994", kRfcExample},
      {"Sun Nov 06 08:49:37 1994", kRfcExample},
      // The day's name is not checked against the date; a day past the
      // month's end runs on into the next month; a leap second is read.
      {"Mon, 06 Nov 1994 08:49:37 GMT", kRfcExample},
      {"Tue, 31 Feb 2026 12:00:00 GMT", at(20260303, 43200)},
      {"Sun, 06 Nov 1994 23:59:60 GMT", at(19941106, 86400)},
      // RFC 850's year: the latest not more than 50 years after now.
      {"Thursday, 21-Oct-76 07:28:00 GMT", at(20761021, 26880)},
      {"Thursday, 21-Oct-77 07:28:00 GMT", at(19771021, 26880)},
      {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
      {"Sun, 06 Nov 1994 08:60:00 GMT", -1},
      {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
      {"Sun, 00 Nov 1994 08:49:37 GMT", -1},
      {"Sun, 6 Nov 1994 08:49:37 GMT", -1},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", -1},
      {"Sun, 06 Nov 1994 08:49:37 UTC", -1},
      {"Sun, 06-Nov-94 08:49:37 GMT", -1},
      {"Sunday, 06 Nov 1994 08:49:37 GMT", -1},
      {"Sun Nov 6 08:49:37 1994", -1},
      {"Sun Nov  6 08:49:37 1994 GMT", -1},
      {"Xyz, 06 Nov 1994 08:49:37 GMT", -1},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(httpDate(c.text, kNow), c.seconds) << c.text;
  }
  // A date before 1970 is no date to wait for.
  EXPECT_LT(httpDate("Sat, 01 Jan 0000 00:00:00 GMT", kNow), 0);
}

}  // namespace
}  // namespace voruvezirud
