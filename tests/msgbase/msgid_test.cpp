// The MSGID serial counter: what a counter file gives and what it holds after.
#include "msgbase/msgid.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes/mem_platform.h"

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

const tCounterCase kCounterCases[] = {
    {std::nullopt, "00000001", "2\r\n"},
    {"255\r\n", "000000ff", "256\r\n"},
    {"255", "000000ff", "256\r\n"},
    {"7\r\n99\r\n", "00000007", "8\r\n"},
    {"0\r\n", "00000001", "2\r\n"},
    {"", "00000001", "2\r\n"},
    {"abc\r\n", "00000001", "2\r\n"},
    {"12 \r\n", "00000001", "2\r\n"},  // a trailing blank spoils the number
    {"  12\r\n", "0000000c", "13\r\n"},
    {"-1\r\n", "ffffffff", "0\r\n"},
    {"2147483647\r\n", "7fffffff", "-2147483648\r\n"},
    {"4294967296\r\n", "00000001", "2\r\n"},  // beyond 32 bits: no number
};

class MsgIdSerial : public ::testing::TestWithParam<tCounterCase> {};

TEST_P(MsgIdSerial, GivesTheCounterAndAdvancesIt) {
  const tCounterCase& c = GetParam();
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  if (c.Before) platform.WriteFile("/fido/msgid.dat", *c.Before);
  std::string counter = "/fido/msgid.dat";

  EXPECT_EQ(NextMsgIdSerial(platform, counter), c.Serial);
  EXPECT_EQ(platform.ReadFile("/fido/msgid.dat").value_or("<none>"), c.After);
  // Written through a temporary file that replaced the counter: nothing else
  // is left in the directory.
  EXPECT_EQ(platform.FindFiles("/fido/*.*", saFiles | saHidden).size(), 1u);
}

// Named by the serial they give, which no two cases share but the missing,
// empty and unreadable counters: those are told apart by their index.
INSTANTIATE_TEST_SUITE_P(Counter, MsgIdSerial, ::testing::ValuesIn(kCounterCases),
                         [](const ::testing::TestParamInfo<tCounterCase>& info) {
                           return "Gives" + info.param.Serial + "_" + std::to_string(info.index);
                         });

TEST(MsgIdSerialRun, SerialsFollowEachOtherAndSurviveAnUnwritableCounter) {
  tMemPlatform platform;
  platform.MakeDirs("/fido");
  std::string counter = "/fido/msgid.dat";
  EXPECT_EQ(NextMsgIdSerial(platform, counter), "00000001");
  EXPECT_EQ(NextMsgIdSerial(platform, counter), "00000002");
  EXPECT_EQ(NextMsgIdSerial(platform, counter), "00000003");

  // A counter in a directory that does not exist: serial 1 every time, and no
  // failure.
  counter = "/missing/msgid.dat";
  EXPECT_EQ(NextMsgIdSerial(platform, counter), "00000001");
  EXPECT_EQ(NextMsgIdSerial(platform, counter), "00000001");
  EXPECT_FALSE(platform.Exists("/missing/msgid.dat"));
}

}  // namespace
}  // namespace kv
