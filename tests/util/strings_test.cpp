/*
 * Checks the string helpers of the kv namespace: case conversion, trimming, searching, number
 * parsing and formatting, and expansion of %NAME% references. Most parsers and searches are driven
 * by tables of input and expected result, where std::nullopt marks text that must be rejected as a
 * whole. EXPECT_EQ carries on after a mismatch, so one failing row does not hide the rows after
 * it, and the streamed text tells which row failed. The tests share no state and can run in any
 * order.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace kv {
namespace {

TEST(CaseConversion, ChangesOnlyAsciiLetters) {
  // Code page 437 letters (0x84 a-umlaut, 0x8E A-umlaut) and other bytes stay.
  EXPECT_EQ(UpperCase("ab\x84z\x8E 1-\xFF"), "AB\x84Z\x8E 1-\xFF");
  // A hex escape takes in every hex digit that follows it, so the z and the blank after the
  // escapes are needed: without the blank, the 1 would become part of \x84.
  EXPECT_EQ(LowerCase("AB\x8Ez\x84 1-\xFF"), "ab\x8Ez\x84 1-\xFF");
  EXPECT_TRUE(EqualsNoCase("Files.BBS", "FILES.bbs"));
  // These bytes are the two cases of one letter in code page 437, yet they compare as different
  // because only ASCII letters are folded.
  EXPECT_FALSE(EqualsNoCase("\x84", "\x8E"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
  EXPECT_TRUE(StartsWithNoCase("AREA: Test", "area:"));
  EXPECT_FALSE(StartsWithNoCase("AR", "area"));
}

TEST(Trimming, BlanksOnlyAtOneEndTabsTooForBoth) {
  // The tab stops the trimming, since the one-sided functions remove spaces only.
  EXPECT_EQ(TrimLeft("  \tx  "), "\tx  ");
  EXPECT_EQ(TrimRight("  x\t  "), "  x\t");
  EXPECT_EQ(Trim(" \t x y \t "), "x y");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(TrimLeft("   "), "");
  EXPECT_EQ(TrimRight(""), "");
}

TEST(SmallTextOps, ReplaceAndCut) {
  EXPECT_EQ(ReplaceChar("a_b_c", '_', ' '), "a b c");
  EXPECT_EQ(Cut("abcdef", 3), "abc");
  EXPECT_EQ(Cut("ab", 3), "ab");
  EXPECT_EQ(Cut("ab", 0), "");
  EXPECT_EQ(Concat({"To ", "", "Sysop", ", ", "2:240/5"}), "To Sysop, 2:240/5");
  EXPECT_EQ(Concat({}), "");
}

// Positions count from 1, and 0 means not found. In "C:\DIR\" the backslash at 7 is the last
// character, so the result is 3; in "abab" the match at 3 ends the text, so the one at 1 is
// returned. An empty or overlong search text also gives 0.
TEST(LastPos, NeverFindsAnOccurrenceEndingAtTheLastCharacter) {
  struct {
    std::string_view sub, text;
    size_t expected;
  } cases[] = {
      {"\\", "C:\\DIR\\SUB", 7}, {"\\", "C:\\DIR\\", 3}, {"\\", "\\A", 1},   {"\\", "\\", 0},
      {"ab", "ab", 0},           {"ab", "abab", 1},      {"ab", "xabab", 2}, {"x", "abc", 0},
      {"abcd", "abc", 0},        {"", "abc", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastPos(c.sub, c.text), c.expected) << c.sub << " in " << c.text;
  }
}

TEST(IntToStr, PlainDecimal) {
  std::string text = "n=";
  AppendInt(text, -42);
  EXPECT_EQ(text, "n=-42");
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(1234567), "1234567");
  // The magnitude of the minimum does not fit in int64_t, so negating the value before formatting
  // it would overflow.
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

// The accepted form is spaces, an optional sign, an optional $, then at least one digit up to the
// end of the text. The range depends on the sign: 9223372036854775808 fits only with a minus. Hex
// follows the same range here, so $8000000000000000 is rejected, not read as a negative number.
TEST(StrToNum, AcceptsDecimalAndDollarHexRejectsEverythingElse) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct {
    std::string_view text;
    std::optional<int64_t> expected;
  } cases[] = {
      {"12", 12},
      {"$1F", 31},
      {"$1f", 31},
      {"-5", -5},
      {" 7", 7},
      {"   +8", 8},
      {"-$10", -16},
      {"00012", 12},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"$7FFFFFFFFFFFFFFF", kMax},
      {"7 ", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$G", std::nullopt},
      {"1F", std::nullopt},
      {"0x10", std::nullopt},
      {"\t7", std::nullopt},
      {"- 7", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"$8000000000000000", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToNum(c.text), c.expected) << "'" << c.text << "'";
  }
  EXPECT_EQ(NumOrZero("42"), 42);
  // Zero stands for failure as well, so a caller that must tell "0" from bad text needs StrToNum.
  EXPECT_EQ(NumOrZero("42x"), 0);
}

// Unsigned hex may fill all 32 bits, so $FFFFFFFF gives -1, while a signed -$80000001 must fit as
// a number and fails. Keeping just the low bits would turn $1756500000 into 0x56500000.
TEST(StrToNum32, ValuesThatDoNotFitAreErrorsNotTheirLowBits) {
  struct {
    std::string_view text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"5000000000", std::nullopt},
      {"$7fffffff", 2147483647},
      {"$FFFFFFFF", -1},  // hexadecimal digits are the field's bits
      {"$0000000068b1c2a0", 0x68b1c2a0},
      {"$100000000", std::nullopt},
      {"$1756500000", std::nullopt},
      {"-$80000000", std::numeric_limits<int32_t>::min()},
      {"-$80000001", std::nullopt},
      {"12 ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToNum32(c.text), c.expected) << "'" << c.text << "'";
  }
  EXPECT_EQ(Num32OrZero("$1756500000"), 0);
}

// The limit is on length, not value: nine digits fail even when they amount to 1.
TEST(HexToNum, OneToEightHexDigitsOnly) {
  struct {
    std::string_view text;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"1F", 31},
      {"0", 0},
      {"ffffffff", 0xFFFFFFFFu},
      {"DeadBeef", 0xDEADBEEFu},
      {"000000001", std::nullopt},  // nine digits
      {"", std::nullopt},
      {"$1F", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1g", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexToNum(c.text), c.expected) << "'" << c.text << "'";
  }
}

// Here the value is limited and not the length, so ten digits with two leading zeros pass.
TEST(HexToNum32, AnyNumberOfHexDigitsWithinThirtyTwoBits) {
  struct {
    std::string_view text;
    std::optional<uint32_t> expected;
  } cases[] = {
      {"1f", 31},
      {"0068b1c2a0", 0x68B1C2A0u},  // leading zeros do not count
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"100000000", std::nullopt},  // beyond 32 bits, never cut
      {"", std::nullopt},
      {"$1F", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexToNum32(c.text), c.expected) << "'" << c.text << "'";
  }
}

TEST(HexWord, FourLowerCaseDigitsAndEightForHexLong) {
  EXPECT_EQ(HexLong(0), "00000000");
  EXPECT_EQ(HexLong(0xABC), "00000abc");
  EXPECT_EQ(HexLong(0xDEADBEEF), "deadbeef");
  EXPECT_EQ(HexWord(0), "0000");
  EXPECT_EQ(HexWord(0x1F), "001f");
  EXPECT_EQ(HexWord(0xABCD), "abcd");
  EXPECT_EQ(HexWord(0xFFFF), "ffff");
}

TEST(ExpandEnv, ExpandsReferencesAndKeepsLiteralPercentSigns) {
  const std::map<std::string, std::string, std::less<>> env = {
      {"TEMP", "C:\\T"}, {"B", "x"}, {"A", "%B%"}, {"REF", "y%B%"}, {"EMPTY", ""}};
  // The map is captured by reference and must outlive the lookup. Its keys are upper case and
  // compared exactly, so %temp% is found only because ExpandEnv converts the name first.
  tEnvLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  struct {
    std::string_view text, expected;
  } cases[] = {
      {"%TEMP%\\IN", "C:\\T\\IN"},
      {"%temp%\\in", "C:\\T\\in"},  // looked up in upper case
      {"100%%", "100%"},
      {"%%", "%"},
      {"50% off", "50% off"},
      {"a %b c%", "a %b c%"},  // a blank before the next "%" keeps it literal
      {"%UNSET%x", "x"},
      {"%EMPTY%x", "x"},
      {"100%% in %TEMP%", "100% in C:\\T"},
      {"%TEMP%%TEMP%", "C:\\TC:\\T"},
      {"%", "%"},
      {"abc%", "abc%"},
      {"%TEMP", "%TEMP"},
      {"", ""},
      // Scanning resumes after the first character of an inserted value, so
      // a reference inside the value is expanded only from there on.
      {"%A%", "%B%"},
      {"%REF%", "yx"},
      // An empty value still moves the scan on by one character.
      {"%UNSET%%B%", "%B%"},
  };
  // For %REF% the inserted value is y%B%; scanning goes on after the y, meets %B% and yields yx.
  // For %A% it goes on after the first percent sign of %B%, leaving B% with no closing partner, so
  // it stays literal.
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandEnv(c.text, lookup), c.expected) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace kv
