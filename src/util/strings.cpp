/*
 * Converts between raw byte texts and numbers, compares and trims texts, and expands environment
 * references. The number parsers share ParseMagnitude, which checks each digit and the limit
 * before it accumulates; StrToNum adds blanks, sign and "$" on top of it, and StrToNum32 narrows
 * that result to a 32-bit field. Failures come back as nullopt, and the OrZero forms turn them
 * into 0. Functions that return a string_view return a part of the caller's text, which must
 * outlive the result.
 */
#include "util/strings.h"

#include <charconv>
#include <limits>

#include "platform/platform.h"

namespace kv {

namespace {

// Works on byte ranges rather than the locale, so bytes above 127 pass unchanged.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of one hexadecimal digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Accumulates the digits of `digits` in `base` into a magnitude; false on an
// empty text, a foreign character or a value above `limit`.
bool ParseMagnitude(std::string_view digits, unsigned base, uint64_t limit, uint64_t& value) {
  if (digits.empty()) return false;
  value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    // HexDigit also knows the letters, so the base test is what rejects an "a" (10) in a decimal
    // number.
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    // Tested before the multiplication, so the sum below can't wrap. For the limit
    // 9223372036854775807 and the value 922337203685477580, a next digit 7 passes, since (limit -
    // 7) / 10 equals the value; with 8 the quotient is one lower and the number is refused.
    if (value > (limit - static_cast<uint64_t>(d)) / base) return false;
    value = value * base + static_cast<uint64_t>(d);
  }
  return true;
}

// The lowest `count` hexadecimal digits of number, in lower case.
std::string HexDigits(uint32_t number, size_t count) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out(count, '0');
  // Filled from the right, so a small number keeps its leading zeros: 0x1A with a count of 4 gives
  // "001a".
  for (size_t i = count; i > 0; --i) {
    out[i - 1] = kDigits[number & 0xF];
    number >>= 4;
  }
  return out;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  // The size test must come first; with a longer suffix the subtraction would wrap around.
  return text.size() >= suffix.size() &&
         EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimLeft(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view TrimRight(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(kBlanks);
  return text.substr(start, end - start + 1);
}

std::string ReplaceChar(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c == from) c = to;
  }
  return out;
}

std::string Cut(std::string_view text, size_t max) { return std::string(text.substr(0, max)); }

std::string Concat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out += part;
  return out;
}

size_t LastPos(std::string_view sub, std::string_view text) {
  // A sub as long as the text could only end at its last character, so it counts as not found. For
  // shorter ones the loop starts at 1 or more: "/" in "a/b/" is tried at 3, then found at 2.
  if (sub.empty() || sub.size() >= text.size()) return 0;
  // Candidates start at 1-based positions length(text) - length(sub) down to
  // 1, so an occurrence that ends at the last character is never found.
  for (size_t pos = text.size() - sub.size(); pos >= 1; --pos) {
    if (text.substr(pos - 1, sub.size()) == sub) return pos;
  }
  return 0;
}

std::string IntToStr(int64_t number) {
  // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no closing zero,
  // so result.ptr marks the end.
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof(buf), number);
  return std::string(buf, result.ptr);
}

std::string Counted(uint64_t count, std::string_view noun) {
  return IntToStr(static_cast<int64_t>(count)) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

void AppendInt(std::string& out, int64_t number) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof(buf), number);
  out.append(buf, result.ptr);
}

std::optional<int64_t> StrToNum(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // The "$" follows the sign, so "-$10" is -16.
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  // A negative number may reach one beyond the largest positive one.
  uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  if (!ParseMagnitude(text.substr(i), base, limit, magnitude)) return std::nullopt;
  if (!negative) return static_cast<int64_t>(magnitude);
  // The magnitude 2^63 has no positive int64_t, so the minimum is returned directly instead of
  // being negated.
  return magnitude == limit ? std::numeric_limits<int64_t>::min()
                            : -static_cast<int64_t>(magnitude);
}

int64_t NumOrZero(std::string_view text) { return StrToNum(text).value_or(0); }

std::optional<int32_t> StrToNum32(std::string_view text) {
  std::optional<int64_t> value = StrToNum(text);
  if (!value) return std::nullopt;
  if (*value >= std::numeric_limits<int32_t>::min() &&
      *value <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(*value);
  }
  // In a text that parsed, a "$" can only be the mark of hexadecimal digits.
  bool hex = text.find('$') != std::string_view::npos;
  // Only positive values are reinterpreted: "$FFFFFFFF" is 4294967295 and becomes -1, while
  // "-$80000001" is below the signed range and stays an error.
  if (hex && *value > 0 && *value <= std::numeric_limits<uint32_t>::max()) {
    return static_cast<int32_t>(static_cast<uint32_t>(*value));
  }
  return std::nullopt;
}

int32_t Num32OrZero(std::string_view text) { return StrToNum32(text).value_or(0); }

std::optional<uint32_t> HexToNum32(std::string_view text) {
  uint64_t value = 0;
  // The limit applies to the value, not the digit count, so extra leading zeros are accepted here;
  // HexToNum refuses them beyond 8 characters.
  if (!ParseMagnitude(text, 16, std::numeric_limits<uint32_t>::max(), value)) return std::nullopt;
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> HexToNum(std::string_view text) {
  if (text.size() > 8) return std::nullopt;
  return HexToNum32(text);
}

std::string HexWord(uint16_t number) { return HexDigits(number, 4); }

std::string ExpandEnv(std::string_view text, const tEnvLookup& getEnv) {
  std::string t(text);
  // i is 0-based here; the scan stops before the last character, so a "%"
  // there is never examined.
  size_t i = 0;
  while (i + 1 < t.size()) {
    if (t[i] != '%') {
      ++i;
      continue;
    }
    // The loop condition guarantees a character after this "%", so t[i] still exists after the
    // erase.
    t.erase(i, 1);
    if (t[i] == '%') {  // "%%" gives one "%"
      ++i;
      continue;
    }
    size_t close = t.find('%', i);
    size_t blank = t.find(' ', i);
    // In "100% of %X%" the blank comes before the next "%", so the first sign is put back and the
    // scan goes on to %X%.
    if (close == std::string::npos || blank < close) {
      t.insert(i, 1, '%');  // a literal percent sign stays
      ++i;
      continue;
    }
    std::string name = UpperCase(std::string_view(t).substr(i, close - i));
    // Removes the name and its closing "%"; the opening one is already gone. An unset name, or an
    // empty getEnv, therefore leaves nothing in its place.
    t.erase(i, close - i + 1);
    std::optional<std::string> value = getEnv ? getEnv(name) : std::nullopt;
    if (value) t.insert(i, *value);
    ++i;  // scanning resumes after the first character of the value
  }
  return t;
}

std::string ExpandEnv(std::string_view text, tPlatform& platform) {
  return ExpandEnv(text, [&platform](std::string_view name) { return platform.GetEnv(name); });
}

std::string HexLong(uint32_t number) { return HexDigits(number, 8); }

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

}  // namespace kv
