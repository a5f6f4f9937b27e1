#include "util/charset.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kv {
namespace {

std::string HighHalf() {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}

struct tCodePageCase {
  tCharset Charset;
  const char* Expected;  // the characters of 0x80 to 0xFF, in UTF-8
};

// Every high byte of each DOS code page, as the code page charts give them.
TEST(ToUtf8, RecodesEveryHighByteOfEachCodePage) {
  const tCodePageCase cases[] = {
      {csCp437,
       "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
       "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {csCp850,
       "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐"
       "└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"},
      {csCp866,
       "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
       "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0"},
  };
  for (const tCodePageCase& c : cases) {
    EXPECT_EQ(ToUtf8(HighHalf(), c.Charset), c.Expected) << CharsetLineValue(c.Charset);
  }
  // ISO-8859-1 is the first 256 code points.
  std::string latin1;
  for (int cp = 0x80; cp <= 0xFF; ++cp) {
    latin1 += static_cast<char>(0xC0 | (cp >> 6));
    latin1 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  EXPECT_EQ(ToUtf8(HighHalf(), csLatin1), latin1);
}

struct tRecodeCase {
  const char* Text;
  tCharset From;
  const char* Expected;
};

TEST(ToUtf8, KeepsAsciiAndUtf8AndRecodesTheRest) {
  const tRecodeCase cases[] = {
      // ASCII, control characters and line ends included, byte for byte.
      {"Plain text\r\n\x01\x1B[0m\t~\x7F", csCp866, "Plain text\r\n\x01\x1B[0m\t~\x7F"},
      {"", csCp437, ""},
      // A DOS description with an umlaut and a box line.
      {"Gr\x94\xE1"
       "e \x84\r\n\xC9\xCD\xCD\xBB \xC4\xC4",
       csCp437, "Größe ä\r\n╔══╗ ──"},
      {"\x8F\xE0\xA8\xA2\xA5\xE2", csCp866, "Привет"},
      {"Caf\xE9", csLatin1, "Café"},
      // Already UTF-8: not recoded a second time, whatever the label says.
      {"Größe ä ╔═╗", csCp437, "Größe ä ╔═╗"},
      {"Привет", csCp866, "Привет"},
      {"Привет", csUtf8, "Привет"},
      // UTF-8 whose lines a field of 80 bytes cut within a character.
      {"Привет\xD0\r\nмир\xE2\x94", csCp437, "Привет\r\nмир"},
      // One CP437 letter at the end is no cut UTF-8 character.
      {"Fu\xE1", csCp437, "Fuß"},
      // Said to be UTF-8 but not: read as CP437.
      {"\x84\xC4", csUtf8, "ä─"},
  };
  for (const tRecodeCase& c : cases) EXPECT_EQ(ToUtf8(c.Text, c.From), c.Expected) << c.Text;
}

// Whatever bytes come, what the lists get is UTF-8; and UTF-8 stays as it is.
TEST(ToUtf8, GivesUtf8ForAnyBytes) {
  std::mt19937 random(5003);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 20000; ++n) {
    std::string text(1 + n % 7, ' ');
    for (char& c : text) c = static_cast<char>(n % 3 == 0 ? 0x80 | byte(random) : byte(random));
    if (n % 5 == 0) text.insert(text.size() / 2, "\r\n");
    for (tCharset cs : {csCp437, csCp850, csCp866, csLatin1, csUtf8}) {
      const std::string out = ToUtf8(text, cs);
      ASSERT_TRUE(IsValidUtf8(out)) << cs << " " << n;
      ASSERT_EQ(ToUtf8(out, cs), out) << cs << " " << n;
    }
  }
}

TEST(IsValidUtf8, AcceptsOnlyWellFormedSequences) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("ascii"));
  EXPECT_TRUE(IsValidUtf8("ä ─ П \xF0\x9F\x93\x81"));  // the last one four bytes
  EXPECT_FALSE(IsValidUtf8("\x84"));                   // CP437 ä
  EXPECT_FALSE(IsValidUtf8("\xC3"));                   // cut short
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));               // overlong NUL
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\x80"));           // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));           // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));       // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xC4\xC4"));               // CP437 box line
  EXPECT_TRUE(IsAscii("a\x7F"));
  EXPECT_FALSE(IsAscii("a\x80"));
}

TEST(ParseCharsetName, ReadsTheNamesOfCharsetLines) {
  const std::pair<const char*, std::optional<tCharset>> cases[] = {
      {"CP437 2", csCp437}, {"IBMPC 2", csCp437},     {"cp850 2", csCp850},
      {"CP866 2", csCp866}, {" LATIN-1 2", csLatin1}, {"ISO-8859-1", csLatin1},
      {"UTF-8 4", csUtf8},  {"utf-8", csUtf8},        {"KOI8-R 2", std::nullopt},
      {"", std::nullopt},   {"CP4372", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(ParseCharsetName(value), expected) << value;
  for (tCharset cs : {csCp437, csCp850, csCp866, csLatin1, csUtf8}) {
    EXPECT_EQ(ParseCharsetName(CharsetLineValue(cs)), cs);
  }
}

TEST(CutUtf8, CountsCharactersNotBytes) {
  EXPECT_EQ(CutUtf8("Привет мир", 6), "Привет");
  EXPECT_EQ(CutUtf8("abc", 5), "abc");
  EXPECT_EQ(CutUtf8("\x8F\xE0\xA8", 2), "\x8F\xE0");  // not UTF-8: bytes
}

}  // namespace
}  // namespace kv
