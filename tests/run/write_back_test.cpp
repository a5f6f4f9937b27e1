// The configuration written back at the end of a run: a failed write keeps
// the old file and is logged, since the run's changes are lost with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/toss_node.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

constexpr const char* kCfg = "C:\\FIDO\\kelvane.cfg";

// The configuration of the toss tests, and the netmail directory it names,
// without which CHECK ends with 10.
void WriteConfig(tMemPlatform& mem, const std::string& config) {
  ASSERT_TRUE(mem.WriteFile(kCfg, config));
  ASSERT_EQ(mem.MakeDir("C:\\FIDO\\NETMAIL"), kErrOk);
}

TEST(WriteBack, AFailedWriteKeepsTheOldFileAndIsLogged) {
  tMemPlatform mem;
  tFaultyPlatform faulty(mem);
  const std::string original = "; as the sysop wrote it\r\n\r\n" + test::TossConfig();
  WriteConfig(mem, original);
  faulty.FailAlways(foReplace, kErrDiskWrite, "kelvane.cfg");

  EXPECT_EQ(RunProgram(faulty, {"CHECK", "-C" + std::string(kCfg)}), kExitOk);
  EXPECT_EQ(mem.ReadFile(kCfg), original);
  EXPECT_THAT(test::LogLines(mem, "C:\\FIDO\\KELVANE.LOG", "KELVANE"),
              ::testing::Contains("1 Couldn't write back \"C:\\FIDO\\kelvane.cfg\": Error 101!"));
}

// The in-memory host keeps its links as the real one does (the real host:
// CheckTest.TheWriteBackGoesThroughALink); a copy a stopped run left beside
// the file the link leads to is removed there.
TEST(WriteBack, ALinkedConfigurationStaysALink) {
  tMemPlatform mem;
  const std::string real = "C:\\FIDO\\ETC\\kelvane.cfg";
  const std::string original = "; the sysop's\r\n\r\n" + test::TossConfig();
  WriteConfig(mem, "");
  ASSERT_EQ(mem.Remove(kCfg), kErrOk);
  ASSERT_TRUE(mem.WriteFile(real, original));
  ASSERT_TRUE(mem.SetMode(real, 0640));
  ASSERT_TRUE(mem.WriteFile(real + "$", "LOCALPWD=LOCAL\r\n"));
  ASSERT_TRUE(mem.MakeSymlink(kCfg, "ETC/kelvane.cfg"));

  EXPECT_EQ(RunProgram(mem, {"CHECK", "-C" + std::string(kCfg)}), kExitOk);
  EXPECT_EQ(mem.FinalPath(kCfg), mem.HostPath(real)) << "still a link";
  EXPECT_THAT(mem.ReadFile(real).value_or(""),
              ::testing::StartsWith("; the sysop's\r\n[GENERAL]\r\nLOG="));
  EXPECT_EQ(mem.Mode(real), 0640u);
  EXPECT_FALSE(mem.Exists(real + "$"));
}

TEST(WriteBack, ACopyLeftByARunStoppedWhileWritingIsRemoved) {
  tMemPlatform mem;
  const std::string config = test::TossConfig();
  WriteConfig(mem, config);
  ASSERT_TRUE(mem.SetMode(kCfg, 0600));
  const std::string stale = std::string(kCfg) + "$";
  ASSERT_TRUE(mem.WriteFile(stale, "LOCALPWD=LOCAL\r\n"));

  EXPECT_EQ(RunProgram(mem, {"CHECK", "-C" + std::string(kCfg)}), kExitOk);
  EXPECT_FALSE(mem.Exists(stale));
  EXPECT_EQ(mem.Mode(kCfg), 0600u);
  EXPECT_THAT(test::LogLines(mem, "C:\\FIDO\\KELVANE.LOG", "KELVANE"),
              ::testing::Contains("2 Removed stale copy \"C:\\FIDO\\kelvane.cfg$\" of the "
                                  "configuration"));
}

// The copy has the same name as a stale one, and only the semaphore tells them apart. A run may
// therefore remove it only once it holds the semaphore; this one ends with kExitBusy before that.
TEST(WriteBack, ARunWithoutTheSemaphoreLeavesTheCopyOfTheRunThatHoldsIt) {
  tMemPlatform mem;
  ASSERT_TRUE(mem.WriteFile(kCfg, test::TossConfig()));
  ASSERT_TRUE(mem.WriteFile("C:\\FIDO\\FLAGS\\kelvane.bsy", ""));
  const std::string writing = std::string(kCfg) + "$";
  ASSERT_TRUE(mem.WriteFile(writing, "being written"));

  EXPECT_EQ(RunProgram(mem, {"CHECK", "-C" + std::string(kCfg)}), kExitBusy);
  EXPECT_EQ(mem.ReadFile(writing), "being written");
}

}  // namespace
}  // namespace kv
