/*
 * Runs the address parser, the formatters and the matcher over tables of address strings. The
 * parser is checked field by field first. The formatting and matching tests then build their
 * inputs with ParseAddress, so an error in the parser shows up there too. In the loops each check
 * prints its input text, because the source line alone would not tell which row failed.
 */
#include "util/address.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// One input and the five fields it must give. Parts missing from the text are expected as 0, or as
// an empty domain, and the domain stands in upper case.
struct tParseCase {
  std::string_view text;
  uint16_t zone, net, node, point;
  std::string_view domain;
};

// Numbers fill up from the node: a lone number is the node, and net and zone stay 0 without their
// separators. A dollar sign starts a hexadecimal number, so $1f4 is 256 + 240 + 4 = 500. A dot
// after the @ belongs to the domain and sets no point.
TEST(ParseAddress, ReadsEveryForm) {
  const tParseCase cases[] = {
      {"2:240/500", 2, 240, 500, 0, ""},
      {"2:240/500.7", 2, 240, 500, 7, ""},
      {"2:240/500.7@fidonet", 2, 240, 500, 7, "FIDONET"},
      {"2:240/500@net.2", 2, 240, 500, 0, "NET.2"},
      {"240/500", 0, 240, 500, 0, ""},
      {"500", 0, 0, 500, 0, ""},
      {"500.7", 0, 0, 500, 7, ""},
      {"500.7@net.x", 0, 0, 500, 7, "NET.X"},
      {"2:240/500@FidoNet", 2, 240, 500, 0, "FIDONET"},
      {"2:240/500.0", 2, 240, 500, 0, ""},
      {" 2: 240/ 500", 2, 240, 500, 0, ""},  // leading blanks of a number are skipped
      {"2:$F0/$1f4", 2, 240, 500, 0, ""},
      {"+2:0240/00500.+7", 2, 240, 500, 7, ""},
      {"2:240/000000500", 2, 240, 500, 0, ""},  // more than five digits
  };
  for (const auto& c : cases) {
    tAddress a = ParseAddress(c.text);
    EXPECT_EQ(a.Zone, c.zone) << c.text;
    EXPECT_EQ(a.Net, c.net) << c.text;
    EXPECT_EQ(a.Node, c.node) << c.text;
    EXPECT_EQ(a.Point, c.point) << c.text;
    EXPECT_EQ(a.Domain, c.domain) << c.text;
  }
}

// A bad part costs only itself; the others are still read. Numbers wrap at 65536: 70000 - 65536 =
// 4464, and -1 becomes 65535.
TEST(ParseAddress, PartsThatAreNoNumberBecomeZero) {
  const tParseCase cases[] = {
      {"2:240/500 ", 2, 240, 0, 0, ""},  // a trailing blank spoils the last number
      {"2:240/abc", 2, 240, 0, 0, ""},
      {"x:240/500", 0, 240, 500, 0, ""},
      {"2:240/500.7 @fidonet", 2, 240, 500, 0, "FIDONET"},
      {"", 0, 0, 0, 0, ""},
      {":/.@", 0, 0, 0, 0, ""},
      // Only the lower 16 bits of a number are kept.
      {"70000", 0, 0, 4464, 0, ""},
      {"2:240/9999999", 2, 240, 38527, 0, ""},
      {"-1:240/500", 65535, 240, 500, 0, ""},
  };
  for (const auto& c : cases) {
    tAddress a = ParseAddress(c.text);
    EXPECT_EQ(a.Zone, c.zone) << c.text;
    EXPECT_EQ(a.Net, c.net) << c.text;
    EXPECT_EQ(a.Node, c.node) << c.text;
    EXPECT_EQ(a.Point, c.point) << c.text;
    EXPECT_EQ(a.Domain, c.domain) << c.text;
  }
  EXPECT_TRUE(ParseAddress("").Empty());
}

// T is the twentieth letter; the rest is dropped without an error.
TEST(ParseAddress, CutsTheDomainToTwentyCharacters) {
  EXPECT_EQ(ParseAddress("2:240/500@abcdefghijklmnopqrstuvwxyz").Domain, "ABCDEFGHIJKLMNOPQRST");
}

// The zone is written even when it is 0, so "240/500" comes back as "0:240/500".
TEST(FormatAddress, ShowsPointAndDomainOnlyWhenGiven) {
  struct {
    std::string_view text, full, fourD;
  } cases[] = {
      {"2:240/500.7@fidonet", "2:240/500.7@FIDONET", "2:240/500.7"},
      {"2:240/500.0", "2:240/500", "2:240/500"},
      {"240/500", "0:240/500", "0:240/500"},
      {"", "0:0/0", "0:0/0"},
      {"65535:65535/65535.65535@x", "65535:65535/65535.65535@X", "65535:65535/65535.65535"},
      {"2:240/500@net.2", "2:240/500@NET.2", "2:240/500"},
  };
  for (const auto& c : cases) {
    tAddress a = ParseAddress(c.text);
    EXPECT_EQ(FormatAddress(a), c.full) << c.text;
    EXPECT_EQ(FormatAddress4D(a), c.fourD) << c.text;
    // The text already in the string shows that the append functions add to it and do not replace
    // it.
    std::string line = "SeenBy ";
    AppendAddress(line, a);
    EXPECT_EQ(line, "SeenBy " + std::string(c.full)) << c.text;
    line = "To ";
    AppendAddress4D(line, a);
    EXPECT_EQ(line, "To " + std::string(c.fourD)) << c.text;
  }
}

// Node and point have no wildcard: point 0 does not match point 1.
TEST(AddressMatches, ZeroZoneNetAndEmptyDomainAreWildcards) {
  struct {
    std::string_view a, b;
    bool expected;
  } cases[] = {
      {"2:240/500", "2:240/500", true},
      {"2:240/500", "240/500", true},
      {"2:240/500", "2:240/500@FIDONET", true},
      {"2:240/500@fidonet", "2:240/500@FIDONET", true},
      {"2:240/500", "500", true},
      {"2:240/500", "2:240/500.1", false},
      {"2:240/500@fidonet", "2:240/500@othernet", false},
      {"1:240/500", "2:240/500", false},
      {"2:241/500", "2:240/500", false},
      {"2:240/501", "2:240/500", false},
      {"", "0:0/0", true},
      {"", "3:5/0@dom", true},  // the empty address matches any node 0, point 0
      {"", "2:240/1", false},
      {"", "2:240/0.1", false},
  };
  for (const auto& c : cases) {
    tAddress a = ParseAddress(c.a);
    tAddress b = ParseAddress(c.b);
    EXPECT_EQ(AddressMatches(a, b), c.expected) << c.a << " vs " << c.b;
    // The wildcard may stand on either side, so swapping the arguments must not change the answer.
    EXPECT_EQ(AddressMatches(b, a), c.expected) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace kv
