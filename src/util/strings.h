// Text conversions with the exact rules the configuration and the file
// formats depend on. Texts are raw 8-bit bytes; only ASCII letters change case.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_path.h"

namespace kv {

class tPlatform;

// The upper-case letter of an ASCII lower-case one; any other byte as it is.
[[nodiscard]] constexpr char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
[[nodiscard]] std::string UpperCase(std::string_view text);
[[nodiscard]] std::string LowerCase(std::string_view text);
[[nodiscard]] bool EqualsNoCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithNoCase(std::string_view text, std::string_view prefix);
[[nodiscard]] bool EndsWithNoCase(std::string_view text, std::string_view suffix);
[[nodiscard]] std::string_view TrimLeft(std::string_view text);   // blanks only
[[nodiscard]] std::string_view TrimRight(std::string_view text);  // blanks only
[[nodiscard]] std::string_view Trim(std::string_view text);       // blanks and tabs
[[nodiscard]] std::string ReplaceChar(std::string_view text, char from, char to);
// The first max characters of text.
[[nodiscard]] std::string Cut(std::string_view text, size_t max);
// The parts one after another, built in one allocation.
[[nodiscard]] std::string Concat(std::initializer_list<std::string_view> parts);

// 1-based position of the last occurrence of sub in text that does not end at
// the last character of text; 0 if there is none.
[[nodiscard]] size_t LastPos(std::string_view sub, std::string_view text);

[[nodiscard]] std::string IntToStr(int64_t number);
// The count and the noun, in the plural unless the count is 1: "1 file",
// "2 files".
[[nodiscard]] std::string Counted(uint64_t count, std::string_view noun);
// IntToStr appended to out.
void AppendInt(std::string& out, int64_t number);
// Leading blanks, optional sign, decimal digits or "$" and hex digits; any
// other character (a trailing blank too) or an empty text is an error.
[[nodiscard]] std::optional<int64_t> StrToNum(std::string_view text);
// StrToNum, 0 on error.
[[nodiscard]] int64_t NumOrZero(std::string_view text);
// StrToNum for a 32-bit field: a decimal value must lie in the signed 32-bit
// range, while "$" takes up to 32 bits of hexadecimal digits as the field's
// bits ($FFFFFFFF is -1). A value that does not fit is an error, never cut.
[[nodiscard]] std::optional<int32_t> StrToNum32(std::string_view text);
// StrToNum32, 0 on error.
[[nodiscard]] int32_t Num32OrZero(std::string_view text);
// Hexadecimal digits only (either case), at most 8; nullopt otherwise.
[[nodiscard]] std::optional<uint32_t> HexToNum(std::string_view text);
// Hexadecimal digits only (either case), as many as given, with a value that
// fits 32 bits; nullopt otherwise, so a value is never cut to its low bits.
[[nodiscard]] std::optional<uint32_t> HexToNum32(std::string_view text);
// Exactly four lower-case hexadecimal digits.
[[nodiscard]] std::string HexWord(uint16_t number);
// Exactly eight lower-case hexadecimal digits.
[[nodiscard]] std::string HexLong(uint32_t number);
// The text between double quotes, as log lines show names and paths.
[[nodiscard]] std::string Quoted(std::string_view text);

// Expands %NAME% references (name looked up in upper case, unset = empty);
// "%%" gives "%", a lone "%" or one followed by a blank before the next "%"
// stays.
[[nodiscard]] std::string ExpandEnv(std::string_view text, const tEnvLookup& getEnv);
[[nodiscard]] std::string ExpandEnv(std::string_view text, tPlatform& platform);

}  // namespace kv
