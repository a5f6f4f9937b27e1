#include "msgbase/msg_dates.h"

#include "msgbase/msg_text.h"

namespace kv {

namespace {

std::string Digits(uint32_t value, size_t width) {
  std::string out(width, '0');
  // Filled from the right, so a value too long for the width loses its high digits: 123 in width 2
  // gives "23".
  for (size_t i = width; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return out;
}

// The two characters at `at` as a number: digits, the first may be a blank;
// 0 when they are anything else.
uint16_t TwoDigitField(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return 0;
  const char tens = text[at], ones = text[at + 1];
  if (ones < '0' || ones > '9') return 0;
  if (tens == ' ') return static_cast<uint16_t>(ones - '0');
  if (tens < '0' || tens > '9') return 0;
  return static_cast<uint16_t>((tens - '0') * 10 + (ones - '0'));
}

// Overwrites the first occurrence of code in mask with value (as many
// characters of it as fit).
void Put(std::string& mask, std::string_view code, std::string_view value) {
  size_t at = mask.find(code);
  if (at == std::string::npos) return;
  for (size_t i = 0; i < value.size() && at + i < mask.size(); ++i) mask[at + i] = value[i];
}

}  // namespace

uint32_t PackDosDateTime(const tDateTime& dt) {
  // Seven bits hold the year, so years outside 1980-2107 are clamped instead of overflowing the
  // date word.
  uint32_t year = dt.Year < 1980 ? 0 : dt.Year - 1980u;
  if (year > 127) year = 127;
  // 2024-03-15 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
  uint32_t date = (year << 9) | ((dt.Month & 0x0Fu) << 5) | (dt.Day & 0x1Fu);
  // Halving drops an odd second: 59 is stored as 29 and unpacks as 58.
  uint32_t time = ((dt.Hour & 0x1Fu) << 11) | ((dt.Min & 0x3Fu) << 5) | ((dt.Sec / 2u) & 0x1Fu);
  return (date << 16) | time;
}

tDateTime UnpackDosDateTime(uint32_t packed) {
  tDateTime dt;
  uint32_t date = packed >> 16;
  uint32_t time = packed & 0xFFFFu;
  dt.Year = static_cast<uint16_t>(1980 + (date >> 9));
  dt.Month = static_cast<uint16_t>((date >> 5) & 0x0F);
  dt.Day = static_cast<uint16_t>(date & 0x1F);
  dt.Hour = static_cast<uint16_t>(time >> 11);
  dt.Min = static_cast<uint16_t>((time >> 5) & 0x3F);
  dt.Sec = static_cast<uint16_t>((time & 0x1F) * 2);
  return dt;
}

uint32_t NowPacked(tPlatform& platform) { return PackDosDateTime(platform.Now()); }

int32_t JulianDay(int32_t year, int32_t month, int32_t day) {
  return DateToJulian(year, month, day);
}

tYmd DateFromJulianDay(int32_t dayNumber) { return JulianToDate(dayNumber); }

int32_t UnixFromDateTime(const tDateTime& dt) { return static_cast<int32_t>(DateTimeToUnix(dt)); }

int32_t UnixFromPacked(uint32_t packed) { return UnixFromDateTime(UnpackDosDateTime(packed)); }

tDateTime DateTimeFromUnix(int32_t unixTime) { return UnixToDateTime(unixTime); }

tDateTime MsgDateTime(std::string_view date, std::string_view time) {
  tDateTime dt;
  const uint16_t year = TwoDigitField(date, 6);
  dt.Year = static_cast<uint16_t>(year < 80 ? 2000 + year : 1900 + year);
  dt.Month = TwoDigitField(date, 0);
  dt.Day = TwoDigitField(date, 3);
  dt.Hour = TwoDigitField(time, 0);
  dt.Min = TwoDigitField(time, 3);
  return dt;
}

std::string PackedToDateText(uint32_t packed) {
  tDateTime dt = UnpackDosDateTime(packed);
  return Digits(dt.Month, 2) + "-" + Digits(dt.Day, 2) + "-" + Digits(dt.Year % 100, 2);
}

std::string PackedToTimeText(uint32_t packed) {
  tDateTime dt = UnpackDosDateTime(packed);
  return Digits(dt.Hour, 2) + ":" + Digits(dt.Min, 2) + ":" + Digits(dt.Sec, 2);
}

std::string FormatDateTime(const tDateTime& dt, std::string_view mask) {
  std::string out = UpperText(mask);
  std::string year = Digits(dt.Year, 4);
  // The search for YY also hits the start of YYYY, and four digits then fill it. For a plain YY
  // the century must go, or the year would overwrite the two characters after it.
  if (out.find("YYYY") == std::string::npos) year = year.substr(2);
  std::string hour = PadLeft(std::to_string(dt.Hour), ' ', 2);
  Put(out, "DD", Digits(dt.Day, 2));
  Put(out, "YY", year);
  Put(out, "MM", Digits(dt.Month, 2));
  Put(out, "HH", hour);
  Put(out, "SS", Digits(dt.Sec, 2));
  Put(out, "II", Digits(dt.Min, 2));
  Put(out, "NNN", MonthAbbrev(dt.Month));
  return out;
}

}  // namespace kv
