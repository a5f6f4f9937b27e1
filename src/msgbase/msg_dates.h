// Date and time conversions of the message bases: the DOS packed date-time
// of file headers, Julian day numbers, Unix times on the local clock (no
// time-zone adjustment) and a date-mask formatter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "util/dates.h"

namespace kv {

// DOS packed date-time: date word in the high half, time word (two-second
// resolution) in the low half. Years before 1980 pack as 1980.
[[nodiscard]] uint32_t PackDosDateTime(const tDateTime& dt);
[[nodiscard]] tDateTime UnpackDosDateTime(uint32_t packed);
[[nodiscard]] uint32_t NowPacked(tPlatform& platform);

// 1970-01-01 is day 2440588.
[[nodiscard]] int32_t JulianDay(int32_t year, int32_t month, int32_t day);
[[nodiscard]] tYmd DateFromJulianDay(int32_t dayNumber);

// Seconds since 1970-01-01 00:00:00 on the local clock.
[[nodiscard]] int32_t UnixFromDateTime(const tDateTime& dt);
[[nodiscard]] int32_t UnixFromPacked(uint32_t packed);
[[nodiscard]] tDateTime DateTimeFromUnix(int32_t unixTime);

// The date and time of a message as callers give them, MM-DD-YY and HH:MM
// (seconds are not read): a field that is no number, or is missing, reads 0
// (a blank before its digit is allowed); years 80-99 are 1980-1999, the
// others 2000-2079. Every format stores its date from this.
[[nodiscard]] tDateTime MsgDateTime(std::string_view date, std::string_view time);

[[nodiscard]] std::string PackedToDateText(uint32_t packed);  // MM-DD-YY
[[nodiscard]] std::string PackedToTimeText(uint32_t packed);  // HH:MM:SS

// The mask, upper-cased, with the first DD, YY (YYYY: four digits), MM, HH
// (blank-padded), SS, II (minutes) and NNN (month name) replaced in place.
[[nodiscard]] std::string FormatDateTime(const tDateTime& dt, std::string_view mask);

}  // namespace kv
