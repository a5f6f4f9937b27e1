/*
 * Converts between calendar dates, day numbers and seconds counted from 1970, using integer
 * arithmetic throughout. Seconds are split into a day count and the rest of the day, and both
 * directions share one day numbering, so DateTimeToUnix and UnixToDateTime undo each other for
 * valid dates and times. No state is kept here; the clock, file stamps and local time come from
 * the platform passed in.
 */
#include "util/dates.h"

#include "util/strings.h"

namespace kv {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Division rounding toward minus infinity, so dates before the epoch and
// negative second counts convert like the others.
int64_t FloorDiv(int64_t a, int64_t b) {
  // Built-in division truncates toward zero: -1 / 86400 gives 0 with remainder -1, and the
  // correction turns that into -1.
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::string TwoDigits(int value) {
  std::string out(2, '0');
  out[0] = static_cast<char>('0' + (value / 10) % 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

tDateTime GetDateTime(tPlatform& platform) { return platform.Now(); }

// The years are counted from March, so the leap day ends a year and the
// month lengths repeat in a five-month cycle of 153 days.
int32_t DateToJulian(int32_t year, int32_t month, int32_t day) {
  int64_t y = year;
  int64_t m = month;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  int64_t century = FloorDiv(y, 100);
  int64_t yearOfCentury = y - century * 100;
  // For 1970-01-01, counted as month 10 of 1969, the terms are 1 + 306 + 1721119 + 25202 + 693960
  // = 2440588, which is kJulian1970.
  int64_t jd = day + (153 * m + 2) / 5 + 1721119 + (1461 * yearOfCentury) / 4 +
               FloorDiv(146097 * century, 4);
  return static_cast<int32_t>(jd);
}

tYmd JulianToDate(int32_t dayNumber) {
  int64_t j = static_cast<int64_t>(dayNumber) - 1721119;
  // Undoes DateToJulian by taking off centuries, years and months in turn; scaling by 4 and 5
  // keeps the fractional average lengths in integers.
  int64_t century = FloorDiv(4 * j - 1, 146097);
  int64_t dayOfCentury = FloorDiv(4 * j - 1 - 146097 * century, 4);
  int64_t yearOfCentury = (4 * dayOfCentury + 3) / 1461;
  int64_t dayOfYear = (4 * dayOfCentury + 3 - 1461 * yearOfCentury + 4) / 4;
  int64_t m = (5 * dayOfYear - 3) / 153;
  int64_t d = (5 * dayOfYear - 3 - 153 * m + 5) / 5;
  int64_t y = 100 * century + yearOfCentury;
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  return tYmd{static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

int64_t DateTimeToUnix(const tDateTime& dt) {
  int64_t days = static_cast<int64_t>(DateToJulian(dt.Year, dt.Month, dt.Day)) - kJulian1970;
  return days * kSecondsPerDay + dt.Hour * 3600 + dt.Min * 60 + dt.Sec;
}

tDateTime UnixToDateTime(int64_t seconds) {
  int64_t days = FloorDiv(seconds, kSecondsPerDay);
  // With the days floored, the rest stays within 0 to 86399, so -1 gives 23:59:59 on 1969-12-31.
  int64_t rest = seconds - days * kSecondsPerDay;
  tYmd ymd = JulianToDate(static_cast<int32_t>(days + kJulian1970));
  tDateTime dt;
  dt.Year = static_cast<uint16_t>(ymd.Year);
  dt.Month = static_cast<uint16_t>(ymd.Month);
  dt.Day = static_cast<uint16_t>(ymd.Day);
  dt.Hour = static_cast<uint16_t>(rest / 3600);
  dt.Min = static_cast<uint16_t>(rest / 60 % 60);
  dt.Sec = static_cast<uint16_t>(rest % 60);
  return dt;
}

std::string UnixHex(const tDateTime& dt) {
  // The cast keeps the low 32 bits, so -1 second becomes ffffffff.
  return HexLong(static_cast<uint32_t>(DateTimeToUnix(dt)));
}

std::string TimeToStr(const tDateTime& dt) {
  return TwoDigits(dt.Hour) + ':' + TwoDigits(dt.Min) + ':' + TwoDigits(dt.Sec);
}

std::string_view MonthAbbrev(int month) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return "???";
  return kMonths[month - 1];
}

int16_t FileDateTime(tPlatform& platform, std::string_view name, tDateTime& dt) {
  std::optional<tFileInfo> info = platform.Stat(name);
  // dt is left untouched on this path.
  if (!info) return kErrFileNotFound;
  dt = platform.ToLocal(info->MTime);
  // File stamps have a two-second resolution.
  dt.Sec = static_cast<uint16_t>(dt.Sec & ~1u);
  dt.Sec100 = 0;
  dt.DayOfWeek = 0;
  return kErrOk;
}

}  // namespace kv
