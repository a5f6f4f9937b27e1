// Date and time conversions. "Unix" times here count seconds since
// 1970-01-01 00:00:00 on the local clock, without a time-zone correction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kv {

struct tYmd {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
};

constexpr int32_t kJulian1970 = 2440588;

[[nodiscard]] tDateTime GetDateTime(tPlatform& platform);
[[nodiscard]] int32_t DateToJulian(int32_t year, int32_t month, int32_t day);
[[nodiscard]] tYmd JulianToDate(int32_t dayNumber);
[[nodiscard]] int64_t DateTimeToUnix(const tDateTime& dt);
[[nodiscard]] tDateTime UnixToDateTime(int64_t seconds);
// Eight lower-case hexadecimal digits of DateTimeToUnix.
[[nodiscard]] std::string UnixHex(const tDateTime& dt);
[[nodiscard]] std::string TimeToStr(const tDateTime& dt);  // HH:MM:SS
// "Jan" .. "Dec"; "???" for any other value.
[[nodiscard]] std::string_view MonthAbbrev(int month);
// The file's last change in local time, seconds rounded down to even; 0 or
// the error code.
[[nodiscard]] int16_t FileDateTime(tPlatform& platform, std::string_view name, tDateTime& dt);

}  // namespace kv
