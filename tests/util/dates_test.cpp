/*
 * Checks the conversions between calendar dates, Julian day numbers and Unix seconds, and the
 * small text formats built on them. Day numbers are compared with a table and then with a calendar
 * counted forward day by day, which knows nothing of the code under test. The conversions are run
 * in both directions, so a mistake in one cannot be hidden by the other. The tests share no state.
 */
#include "util/dates.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

tDateTime MakeDateTime(int year, int month, int day, int hour, int min, int sec) {
  tDateTime dt;
  dt.Year = static_cast<uint16_t>(year);
  dt.Month = static_cast<uint16_t>(month);
  dt.Day = static_cast<uint16_t>(day);
  dt.Hour = static_cast<uint16_t>(hour);
  dt.Min = static_cast<uint16_t>(min);
  dt.Sec = static_cast<uint16_t>(sec);
  return dt;
}

// Julian day numbers from astronomical tables.
struct tJulianCase {
  // The choice covers the leap year rules: from 1900-01-01 to 1900-03-01 are 59 days, as 1900 had
  // no 29 February, while 2000 had one. 1582-10-15 is the first day of the Gregorian calendar.
  int32_t year, month, day, julian;
} const kJulianCases[] = {
    {1970, 1, 1, 2440588},  {2000, 1, 1, 2451545}, {1999, 12, 31, 2451544}, {2000, 2, 29, 2451604},
    {2000, 3, 1, 2451605},  {1900, 1, 1, 2415021}, {1900, 3, 1, 2415080},   {2100, 3, 1, 2488129},
    {2024, 2, 29, 2460370}, {1600, 1, 1, 2305448}, {1582, 10, 15, 2299161},
};

TEST(Julian, KnownDayNumbersBothWays) {
  EXPECT_EQ(kJulian1970, 2440588);
  for (const auto& c : kJulianCases) {
    EXPECT_EQ(DateToJulian(c.year, c.month, c.day), c.julian)
        << c.year << "-" << c.month << "-" << c.day;
    tYmd ymd = JulianToDate(c.julian);
    EXPECT_EQ(ymd.Year, c.year) << c.julian;
    EXPECT_EQ(ymd.Month, c.month) << c.julian;
    EXPECT_EQ(ymd.Day, c.day) << c.julian;
  }
}

TEST(Julian, ConsecutiveDayNumbersWalkTheCalendar) {
  const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto isLeap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
  tYmd expected{1899, 1, 1};
  // The range takes in 1900 and 2100, which are no leap years, and 2000, which is one.
  for (int32_t jd = DateToJulian(1899, 1, 1); jd <= DateToJulian(2101, 12, 31); ++jd) {
    tYmd got = JulianToDate(jd);
    // Stops at the first wrong day, as the walk covers more than 70000 of them.
    ASSERT_TRUE(got.Year == expected.Year && got.Month == expected.Month && got.Day == expected.Day)
        << jd << " gave " << got.Year << "-" << got.Month << "-" << got.Day;
    ASSERT_EQ(DateToJulian(got.Year, got.Month, got.Day), jd);
    // The condition counts as 0 or 1, so February of a leap year gets 28 + 1 = 29 days.
    int monthLen = kDays[expected.Month - 1] + (expected.Month == 2 && isLeap(expected.Year));
    if (++expected.Day > monthLen) {
      expected.Day = 1;
      if (++expected.Month > 12) {
        expected.Month = 1;
        ++expected.Year;
      }
    }
  }
}

TEST(UnixTime, CountsLocalTimeAsIfUniversal) {
  struct {
    tDateTime dt;
    int64_t unix;
    std::string_view hex;
  } cases[] = {
      {MakeDateTime(1970, 1, 1, 0, 0, 0), 0, "00000000"},
      {MakeDateTime(2000, 1, 1, 0, 0, 0), 946684800, "386d4380"},
      {MakeDateTime(2000, 1, 1, 1, 1, 1), 946688461, "386d51cd"},
      {MakeDateTime(2038, 1, 19, 3, 14, 7), 2147483647, "7fffffff"},
      {MakeDateTime(1969, 12, 31, 23, 59, 59), -1, "ffffffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToUnix(c.dt), c.unix) << c.unix;
    // The hex text is the low 32 bits, so -1 comes out as ffffffff.
    EXPECT_EQ(UnixHex(c.dt), c.hex) << c.unix;
    // For -1 the day must be rounded down: plain integer division gives day 0, which is 1970-01-01
    // and not the last day of 1969.
    tDateTime back = UnixToDateTime(c.unix);
    EXPECT_EQ(back.Year, c.dt.Year) << c.unix;
    EXPECT_EQ(back.Month, c.dt.Month) << c.unix;
    EXPECT_EQ(back.Day, c.dt.Day) << c.unix;
    EXPECT_EQ(back.Hour, c.dt.Hour) << c.unix;
    EXPECT_EQ(back.Min, c.dt.Min) << c.unix;
    EXPECT_EQ(back.Sec, c.dt.Sec) << c.unix;
  }
}

TEST(TimeToStr, TwoDigitsEach) {
  EXPECT_EQ(TimeToStr(MakeDateTime(2001, 3, 5, 9, 7, 5)), "09:07:05");
  EXPECT_EQ(TimeToStr(MakeDateTime(2001, 3, 5, 23, 59, 59)), "23:59:59");
  EXPECT_EQ(TimeToStr(MakeDateTime(2001, 3, 5, 0, 0, 0)), "00:00:00");
}

TEST(MonthAbbrev, ThreeLettersOrQuestionMarks) {
  EXPECT_EQ(MonthAbbrev(1), "Jan");
  EXPECT_EQ(MonthAbbrev(5), "May");
  EXPECT_EQ(MonthAbbrev(12), "Dec");
  EXPECT_EQ(MonthAbbrev(0), "???");
  EXPECT_EQ(MonthAbbrev(13), "???");
  EXPECT_EQ(MonthAbbrev(-1), "???");
}

}  // namespace
}  // namespace kv
