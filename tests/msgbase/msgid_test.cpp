// The MSGID serial counter: what a counter file gives and what it holds after.
#include "msgbase/msgid.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes/mem_platform.h"
#include "util/strings.h"

namespace kv {
namespace {

struct tCounterCase {
  std::optional<std::string> Before;  // nullopt: no counter file
  std::string Serial;
  std::string After;
};

void PrintTo(const tCounterCase& c, std::ostream* os) {
  *os << "counter " << ::testing::PrintToString(c.Before) << " gives " << c.Serial;
}

// After the first serial the counter holds the end of the run's first block
// of 32 serials.
const tCounterCase kCounterCases[] = {
    {std::nullopt, "00000001", "33\r\n"},
    {"255\r\n", "000000ff", "287\r\n"},
    {"255", "000000ff", "287\r\n"},
    {"7\r\n99\r\n", "00000007", "39\r\n"},
    {"0\r\n", "00000001", "33\r\n"},
    {"", "00000001", "33\r\n"},
    {"abc\r\n", "00000001", "33\r\n"},
    {"12 \r\n", "00000001", "33\r\n"},  // a trailing blank spoils the number
    {"  12\r\n", "0000000c", "44\r\n"},
    {"-1\r\n", "ffffffff", "31\r\n"},
    {"2147483647\r\n", "7fffffff", "-2147483617\r\n"},
    {"4294967296\r\n", "00000001", "33\r\n"},  // beyond 32 bits: no number
};

class MsgIdSerial : public ::testing::TestWithParam<tCounterCase> {};

TEST_P(MsgIdSerial, GivesTheCounterAndAdvancesIt) {
  const tCounterCase& c = GetParam();
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  if (c.Before) platform.WriteFile("/fido/msgid.dat", *c.Before);
  std::string counter = "/fido/msgid.dat";

  tMsgIdSerials serials;
  EXPECT_EQ(serials.Next(platform, counter), c.Serial);
  EXPECT_EQ(platform.ReadFile("/fido/msgid.dat").value_or("<none>"), c.After);
  // Written through a temporary file that replaced the counter: nothing else
  // is left in the directory.
  EXPECT_EQ(platform.FindFiles("/fido/*.*", saFiles | saHidden).size(), 1u);
}

// Named by the serial they give, which no two cases share but the missing,
// empty and unreadable counters: those are told apart by their index.
INSTANTIATE_TEST_SUITE_P(Counter, MsgIdSerial, ::testing::ValuesIn(kCounterCases),
                         [](const ::testing::TestParamInfo<tCounterCase>& test) {
                           return "Gives" + test.param.Serial + "_" + std::to_string(test.index);
                         });

// What a counter holds is all the serials a run and its successors go by:
// one write serves a block, a larger block follows, and a run that ends (or
// crashes) inside a block leaves the rest unused, never given again.
TEST(MsgIdSerialRun, OneWriteServesABlockAndNoSerialComesTwice) {
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  const std::string counter = "/fido/msgid.dat";
  platform.WriteFile(counter, "100\r\n");
  tMsgIdSerials run1;
  for (uint32_t n = 0; n < 32; ++n) EXPECT_EQ(run1.Next(platform, counter), HexLong(100 + n));
  EXPECT_EQ(platform.ReadFile(counter).value_or(""), "132\r\n");
  // The 33rd serial reserves the next, twice as large block.
  EXPECT_EQ(run1.Next(platform, counter), HexLong(132));
  EXPECT_EQ(platform.ReadFile(counter).value_or(""), "196\r\n");
  // The run ends after 133; the next run begins behind the block.
  tMsgIdSerials run2;
  EXPECT_EQ(run2.Next(platform, counter), HexLong(196));
  EXPECT_EQ(platform.ReadFile(counter).value_or(""), "228\r\n");
}

// A new version of the counter that a killed run left beside it goes; the
// counter stays as it was.
TEST(MsgIdSerialRun, ACopyLeftByAKilledRunIsRemoved) {
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  platform.WriteFile("/fido/msgid.dat", "100\r\n");
  EXPECT_FALSE(RemoveLeftCounterCopy(platform, "/fido/msgid.dat"));
  platform.WriteFile("/fido/msgid.dat$", "1");
  EXPECT_TRUE(RemoveLeftCounterCopy(platform, "/fido/msgid.dat"));
  EXPECT_FALSE(platform.ReadFile("/fido/msgid.dat$"));
  EXPECT_EQ(platform.ReadFile("/fido/msgid.dat").value_or(""), "100\r\n");
}

TEST(MsgIdSerialRun, TakesUpWhereAnotherProgramLeftTheCounter) {
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  const std::string counter = "/fido/msgid.dat";
  tMsgIdSerials run;
  for (int n = 0; n < 32; ++n) (void)run.Next(platform, counter);
  platform.WriteFile(counter, "5000\r\n");  // another program's serials up to 4999
  EXPECT_EQ(run.Next(platform, counter), "00001388");
  EXPECT_EQ(platform.ReadFile(counter).value_or(""), "5064\r\n");
}

TEST(MsgIdSerialRun, SkipsZeroWhereTheCounterWraps) {
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  const std::string counter = "/fido/msgid.dat";
  platform.WriteFile(counter, "-2\r\n");
  tMsgIdSerials run;
  EXPECT_EQ(run.Next(platform, counter), "fffffffe");
  EXPECT_EQ(run.Next(platform, counter), "ffffffff");
  EXPECT_EQ(run.Next(platform, counter), "00000001");
}

TEST(MsgIdSerialRun, AnUnwritableCounterStillGivesEachSerialOnce) {
  tMemPlatform platform;
  tMsgIdSerials run;
  // A counter in a directory that does not exist: the run counts on from 1
  // by itself, over block ends too, and nothing fails.
  const std::string counter = "/missing/msgid.dat";
  for (uint32_t n = 1; n <= 40; ++n) EXPECT_EQ(run.Next(platform, counter), HexLong(n));
  EXPECT_FALSE(platform.Exists("/missing/msgid.dat"));
}

// The control lines of a new message, as other programs parse them.
TEST(ControlLines, MsgIdReplyPidAndZoneOffset) {
  EXPECT_EQ(MsgIdOfLine("\x01MSGID: 2:240/1@fidonet 1234abcd"), "2:240/1@fidonet 1234abcd");
  EXPECT_EQ(MsgIdOfLine("\x01msgid:2:240/1 0000000a "), "2:240/1 0000000a");
  EXPECT_EQ(MsgIdOfLine("MSGID: 2:240/1 1"), "");  // no control line
  EXPECT_EQ(MsgIdOfLine("\x01REPLY: 2:240/1 1"), "");
  EXPECT_EQ(ReplyLine("2:240/1 0000000a"), "\x01REPLY: 2:240/1 0000000a");
  EXPECT_EQ(PidLine(), "\x01PID: Kelvane/16 0.8beta13");

  struct {
    int32_t Minutes;
    const char* Line;
  } const zones[] = {
      {0, "\x01TZUTC: 0000"},   {60, "\x01TZUTC: 0100"},    {-300, "\x01TZUTC: -0500"},
      {345, "\x01TZUTC: 0545"}, {-570, "\x01TZUTC: -0930"}, {780, "\x01TZUTC: 1300"},
  };
  for (const auto& zone : zones) {
    tMemPlatform platform;
    platform.SetNow(1700000000);
    platform.SetUtcOffset(zone.Minutes);
    EXPECT_EQ(TzUtcLine(platform), zone.Line) << zone.Minutes << " minutes";
  }
}

}  // namespace
}  // namespace kv
