// What only the in-memory host does: its clock, console, commands and records.
#include "fakes/mem_platform.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace kv {
namespace {

// Day 0 of the week is Sunday, so 1 January 1970, a Thursday, gives 4. The row for -1 needs
// rounding down: one second before the epoch is 23:59:59 of the day before, not a negative time on
// 1 January.
TEST(MemPlatform, ClockIsSettableAndCountsLocalAsUtc) {
  tMemPlatform p;
  struct {
    int64_t unixTime;
    tDateTime local;  // Year, Month, Day, DayOfWeek, Hour, Min, Sec
  } cases[] = {
      {0, {1970, 1, 1, 4, 0, 0, 0, 0}},          {946684800, {2000, 1, 1, 6, 0, 0, 0, 0}},
      {951782400, {2000, 2, 29, 2, 0, 0, 0, 0}}, {1704153599, {2024, 1, 1, 1, 23, 59, 59, 0}},
      {-1, {1969, 12, 31, 3, 23, 59, 59, 0}},
  };
  for (const auto& c : cases) {
    p.SetNow(c.unixTime);
    tDateTime now = p.Now();
    EXPECT_EQ(now.Year, c.local.Year) << c.unixTime;
    EXPECT_EQ(now.Month, c.local.Month) << c.unixTime;
    EXPECT_EQ(now.Day, c.local.Day) << c.unixTime;
    EXPECT_EQ(now.DayOfWeek, c.local.DayOfWeek) << c.unixTime;
    EXPECT_EQ(now.Hour * 3600 + now.Min * 60 + now.Sec,
              c.local.Hour * 3600 + c.local.Min * 60 + c.local.Sec)
        << c.unixTime;
    // The same row read backwards: the local fields must give the Unix time again.
    EXPECT_EQ(p.FromLocal(c.local), c.unixTime);
  }

  p.SetNow(946684800);
  p.Tick(90);
  EXPECT_EQ(p.UnixNow(), 946684890);
  p.SleepMs(1250);
  // 946684890 plus 1250 ms is 946684891.25, hence the next whole second here and 25 hundredths
  // below.
  EXPECT_EQ(p.UnixNow(), 946684891) << "sleeping advances the clock";
  EXPECT_EQ(p.Now().Sec100, 25);
  p.SleepMs(100);
  // Only sleeps add up here, 1250 + 100; the 90 seconds of Tick are not in the sum.
  EXPECT_EQ(p.SleptMs(), 1350u);

  ASSERT_TRUE(p.WriteFile("/X.TXT", "x"));
  EXPECT_EQ(p.Stat("/x.txt")->MTime, 946684891) << "files are stamped with the clock";
}

TEST(MemPlatform, ConsoleCapturesOutputAndFeedsQueuedLines) {
  tMemPlatform p;
  p.ConsoleWrite("Hatch file? ");
  p.ConsoleWrite("\x84rger\r\n");
  EXPECT_EQ(p.ConsoleText(), "Hatch file? \x84rger\r\n");
  p.PushInput("FILE.ZIP");
  // An empty line is queued as a line of its own; if it were dropped, the second read would give
  // Y.
  p.PushInput("");
  p.PushInput("Y");
  EXPECT_EQ(p.ConsoleReadLine(), "FILE.ZIP");
  EXPECT_EQ(p.ConsoleReadLine(), "");
  EXPECT_EQ(p.ConsoleReadLine(), "Y");
  EXPECT_EQ(p.ConsoleReadLine(), "") << "end of input";
}

TEST(MemPlatform, CommandsAreRecordedAndMayMakeFiles) {
  tMemPlatform p;
  EXPECT_EQ(p.RunCommand("zip -j X.ZIP A.TIC"), 0) << "without a handler every command succeeds";
  // The handler gets the platform itself, so a fake command can leave files behind, and what it
  // returns is the exit code of RunCommand.
  p.SetCommandHandler([](std::string_view cmd, tMemPlatform& mem) {
    if (cmd.starts_with("copy ")) return mem.WriteFile("/OUT/B.TIC", "copied") ? 0 : 1;
    return 2;
  });
  EXPECT_EQ(p.RunCommand("copy /IN/A.TIC /OUT/B.TIC"), 0);
  EXPECT_EQ(p.RunCommand("arj x"), 2);
  // Commands are kept in order, with those run before the handler was set and those that failed.
  EXPECT_EQ(p.Commands(),
            (std::vector<std::string>{"zip -j X.ZIP A.TIC", "copy /IN/A.TIC /OUT/B.TIC", "arj x"}));
  EXPECT_EQ(p.ReadFile("/out/b.tic"), "copied");
}

TEST(MemPlatform, RecordsFilesMadeAndRemovedByHostPath) {
  tMemPlatform p;
  p.SetEnv("KV_DRIVE_C", "/fido");
  ASSERT_TRUE(p.MakeDirs("C:\\IN"));
  ASSERT_TRUE(p.WriteFile("C:\\IN\\OLD.TIC", "setup files are not recorded"));
  std::unique_ptr<tFile> f;
  // The directory is found as IN and recorded that way, while the new name keeps the case it was
  // asked with.
  ASSERT_EQ(p.Open("c:\\in\\New.Tic", omCreate, f), 0);
  ASSERT_EQ(p.Open("C:\\IN\\OLD.TIC", omCreate, f), 0) << "truncating is not making";
  std::string unique;
  ASSERT_EQ(p.CreateUnique("C:\\IN", unique), 0);
  ASSERT_EQ(p.Remove("C:\\in\\old.tic"), 0);
  // OLD.TIC is missing here because neither WriteFile nor truncating an existing file counts as
  // making one.
  EXPECT_EQ(p.Created(), (std::vector<std::string>{"/fido/IN/New.Tic", p.HostPath(unique)}));
  EXPECT_EQ(p.Removed(), std::vector<std::string>{"/fido/IN/OLD.TIC"});
  EXPECT_TRUE(p.Exists("/FIDO/in"));
  EXPECT_FALSE(p.Exists("C:\\IN\\OLD.TIC"));

  p.SetCwd("/fido/IN");
  EXPECT_EQ(p.HostPath("new.tic"), "/fido/IN/New.Tic") << "relative to the current directory";
  // From /fido/IN the steps go up to /fido, into IN, up again and into IN, which leaves
  // /fido/IN/X.
  EXPECT_EQ(p.HostPath("..\\in\\..\\IN\\X"), "/fido/IN/X");
  p.UnsetEnv("KV_DRIVE_C");
  EXPECT_EQ(p.HostPath("C:\\IN"), "/IN") << "an unmapped drive is the root";
}

}  // namespace
}  // namespace kv
