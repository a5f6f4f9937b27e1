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

}  // namespace
}  // namespace kv::test
