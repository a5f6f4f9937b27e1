/*
 * Checks the writers that append little-endian numbers and texts to a string, and tLeReader, which
 * takes them off again. Written bytes are compared with a literal and the literal is then read
 * back, so writer and reader cannot agree on a common mistake. The data carries no type marks:
 * reads must come in the order and with the field sizes of the writes. A failed read marks the
 * reader for good, so one look at Ok after a series of reads is enough.
 */
#include "util/le.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace std::string_literals;

// The s suffix is needed for the parts with zero bytes, as a plain literal would end at the first
// one.
const std::string kNumbersGolden =
    "\x12"s                               // U8 0x12
    "\x56\x34"s                           // U16 0x3456
    "\xDE\xBC\x9A\x78"s                   // U32 0x789ABCDE
    "\xFE\xFF"s                           // I16 -2
    "\xFD\xFF\xFF\xFF"s                   // I32 -3
    "\x00\x80"s                           // I16 -32768
    "\xFF\xFF\xFF\x7F"s                   // I32 2147483647
    "\x00\x00\x00\xC0\x01\x00\x00\x00"s;  // U64 0x1C0000000 (7 GiB)

TEST(LeCoding, NumbersHaveTheLowByteFirst) {
  std::string out;
  PutU8(out, 0x12);
  PutU16(out, 0x3456);
  PutU32(out, 0x789ABCDE);
  PutI16(out, -2);
  PutI32(out, -3);
  PutI16(out, -32768);
  PutI32(out, 2147483647);
  // The value does not fit in 32 bits: the upper half is 1, which the golden bytes show after the
  // lower half.
  PutU64(out, 0x1C0000000);
  EXPECT_EQ(out, kNumbersGolden);

  tLeReader in(kNumbersGolden);
  EXPECT_EQ(in.GetU8(), 0x12);
  EXPECT_EQ(in.GetU16(), 0x3456);
  EXPECT_EQ(in.GetU32(), 0x789ABCDEu);
  EXPECT_EQ(in.GetI16(), -2);
  EXPECT_EQ(in.GetI32(), -3);
  EXPECT_EQ(in.GetI16(), -32768);
  EXPECT_EQ(in.GetI32(), 2147483647);
  EXPECT_EQ(in.GetU64(), 0x1C0000000u);
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Pos(), kNumbersGolden.size());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(LeCoding, TextsFillTheirFieldsWithZeros) {
  std::string out;
  // The field takes one byte more than its maximum: the length 3, the three letters and two zeros
  // make 6, the position checked below.
  PutPStr(out, "abc", 5);
  PutPStr(out, "abcdef", 3);  // cut to the maximum
  PutPStr(out, "", 2);
  PutPStr(out, "\xE9\x84", 2);  // bytes above 127 are kept
  PutFixedText(out, "ab", 4);
  // A text that fills its field has no closing zero, so a reader must go by the field size.
  PutFixedText(out, "abcdef", 4);
  const std::string golden =
      "\x03"
      "abc\0\0"s
      "\x03"
      "abc"s
      "\x00\x00\x00"s
      "\x02\xE9\x84"s
      "ab\0\0"s
      "abcd"s;
  EXPECT_EQ(out, golden);

  tLeReader in(golden);
  EXPECT_EQ(in.GetPStr(5), "abc");
  EXPECT_EQ(in.Pos(), 6u);
  EXPECT_EQ(in.GetPStr(3), "abc");
  EXPECT_EQ(in.GetPStr(2), "");
  EXPECT_EQ(in.GetPStr(2), "\xE9\x84");
  EXPECT_EQ(in.GetFixedText(4), "ab");
  EXPECT_EQ(in.GetFixedText(4), "abcd");
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(LeReader, DamagedTextFieldsStayInsideTheirField) {
  // The literals are split because a, b and c are hex digits and would otherwise be taken into the
  // escape.
  const std::string data =
      "\x09"
      "abc"
      "ab\0cd"s;
  tLeReader in(data);
  EXPECT_EQ(in.GetPStr(3), "abc");      // a length byte beyond the field
  EXPECT_EQ(in.GetFixedText(5), "ab");  // text ends at the first zero
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(LeReader, FirstShortReadFailsAllLaterReads) {
  const std::string data = "\x01\x02\x03"s;
  tLeReader in(data);
  EXPECT_EQ(in.GetU16(), 0x0201);
  // A number is never read in part: the result is 0 and the position stays at 2.
  EXPECT_EQ(in.GetU16(), 0);  // one byte left
  EXPECT_FALSE(in.Ok());
  EXPECT_EQ(in.GetU8(), 0);  // the byte that is left is not read any more
  // Needs just a length byte, and one is left; it fails because of the earlier error alone.
  EXPECT_EQ(in.GetPStr(0), "");
  EXPECT_EQ(in.GetFixedText(1), "");
  EXPECT_FALSE(in.Ok());
  EXPECT_EQ(in.Pos(), 2u);
}

TEST(LeReader, SkipAndRawBytes) {
  const std::string data = "xx\0y\x05\x06"s;
  tLeReader in(data);
  in.Skip(1);
  EXPECT_EQ(in.GetBytes(3), "x\0y"s);
  EXPECT_EQ(in.GetU16(), 0x0605);
  EXPECT_TRUE(in.Ok());
  // All six bytes are used up, and skipping past the end fails like a read.
  in.Skip(1);
  EXPECT_FALSE(in.Ok());

  // The field needs three bytes but two are there, so the result is empty and not the partial
  // text.
  tLeReader shortText(
      "\x02"
      "a"s);
  EXPECT_EQ(shortText.GetPStr(2), "");
  EXPECT_FALSE(shortText.Ok());
}

}  // namespace
}  // namespace kv
