// MAINT with the built binary: every passthrough file it deletes is in the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;

TEST(MaintLogE2E, EveryDeletedPassthroughFileIsLogged) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  // No PTList: no file of the passthrough directory is waited for.
  node.Write("fido/PASSTHRU/one.zip", "1");
  node.Write("fido/PASSTHRU/TWO.ARJ", "2");
  tRunResult run = node.Run({"MAINT"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_TRUE(FilesIn(node, "fido/PASSTHRU").empty());
  std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
  for (const char* name : {"one.zip", "TWO.ARJ"}) {
    std::string path = "C:\\FIDO\\PASSTHRU\\" + std::string(name);
    EXPECT_THAT(log, Contains(tLogLine{':', "Deleted \"" + path + "\": no link waits for it"}))
        << name;
  }
}

// A MAINT that deletes nothing still says what it looked at, and why all of
// it stays: a passthrough file the links have not fetched, its PTList
// records, the dupe base.
TEST(MaintLogE2E, WhatWasLookedAtAndKeptIsInTheLog) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  node.Write("upload/pass.zip", "123456789");
  ASSERT_EQ(node.Run({"HATCH", "File=C:\\UPLOAD\\pass.zip", "Area=PTAREA"}).ExitCode, 0);
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  ASSERT_TRUE(node.Exists("fido/PASSTHRU/pass.zip"));
  std::filesystem::remove(node.At("fido/KELVANE.LOG"));

  tRunResult run = node.Run({"MAINT"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_TRUE(node.Exists("fido/PASSTHRU/pass.zip"));
  std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
  std::vector<std::string> results;
  for (const tLogLine& line : log) {
    if (line.Mark == '+') results.push_back(line.Text);
  }
  EXPECT_THAT(results, ::testing::ElementsAre(
                           ::testing::StartsWith("begin, "),
                           "Passthrough: 1 file in \"C:\\FIDO\\PASSTHRU\", kept 1 (1 with a TIC "
                           "still in the outbound), deleted 0",
                           "PTList \"pt.lst\": 3 records, removed 0, kept 3 "
                           "(3 for files still waited for)",
                           "DupeBase \"kelvane.dup\": 1 record, kept 1 (younger than "
                           "30 days), dropped 0 (older than 30 days)",
                           ::testing::StartsWith("end, ")));
}

}  // namespace
}  // namespace kv::test
