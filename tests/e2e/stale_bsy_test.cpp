// A busy semaphore left by a run that died, on the real host: with
// REMOVESTALEBSY on (as in the sample configuration) the next run removes it
// and goes on; a semaphore of a live run, or of any other making, blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr const char* kBsy = "fido/FLAGS/kelvane.bsy";

class StaleBsyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cfg = SampleConfig();
    ASSERT_THAT(cfg, HasSubstr("REMOVESTALEBSY=Yes"));
    node_.Write("fido/kelvane.cfg", cfg);
    PlaceSampleNeeds(node_);
  }
  void TearDown() override {
    if (live_ > 0) {
      kill(live_, SIGKILL);
      (void)waitpid(live_, nullptr, 0);
    }
  }

  tScratchNode node_;
  pid_t live_ = 0;
};

TEST_F(StaleBsyTest, ASemaphoreOfADeadRunIsRemovedAndTheRunGoesOn) {
  // A process that has ended, and one whose id another program (this test)
  // has been given since.
  for (pid_t gone : {DeadProcess(), getpid()}) {
    node_.Write(kBsy, "Kelvane " + std::to_string(gone) + " " + ThisHost() + "\r\n");
    tRunResult run = node_.Run({"TOSS"});
    EXPECT_EQ(run.ExitCode, 0) << run.Console;
    EXPECT_FALSE(node_.Exists(kBsy));
    std::vector<tLogLine> log = LogLines(node_.Read("fido/KELVANE.LOG"));
    EXPECT_THAT(log, Contains(tLogLine{
                         '!', "Removed stale kelvane.bsy of process " + std::to_string(gone)}));
    EXPECT_EQ(log.back(), (tLogLine{'+', "end, Kelvane/16 0.8beta13"}));
  }
}

// CHECK ends with 10 only for errors of the configuration.
TEST_F(StaleBsyTest, RemovingAStaleSemaphoreIsNoConfigurationErrorForCheck) {
  node_.Write(kBsy, "Kelvane " + std::to_string(DeadProcess()) + " " + ThisHost() + "\r\n");
  tRunResult run = node_.Run({"CHECK"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_FALSE(node_.Exists(kBsy));
}

TEST_F(StaleBsyTest, ASemaphoreOfALiveRunOrOfAnotherMakingBlocks) {
  // A live process of this program: a program started under its name.
  const std::string fake = node_.At("kelvane").string();
  std::filesystem::create_symlink("/bin/sleep", fake);
  live_ = fork();
  if (live_ == 0) {
    execl(fake.c_str(), "kelvane", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(live_, 0);
  // Until the exec is done the child still runs the test program.
  const std::string comm = "/proc/" + std::to_string(live_) + "/comm";
  for (int i = 0; i < 500 && std::filesystem::exists("/proc/self/comm"); ++i) {
    std::ifstream in(comm);
    std::string name;
    if (std::getline(in, name) && name == "kelvane") break;
    usleep(10000);
  }

  const std::string host = ThisHost();
  const std::string cases[] = {
      "",
      "Kelvane " + std::to_string(live_) + " " + host + "\r\n",
      "Kelvane " + std::to_string(DeadProcess()) + " elsewhere.invalid\r\n",
      "some mailer's semaphore\r\n",
  };
  for (const std::string& content : cases) {
    node_.Write(kBsy, content);
    tRunResult run = node_.Run({"CHECK"});
    EXPECT_EQ(run.ExitCode, 7) << content;
    EXPECT_THAT(run.Console, HasSubstr("kelvane.bsy found - aborting")) << content;
    EXPECT_EQ(node_.Read(kBsy), content);
  }
}

}  // namespace
}  // namespace kv::test
