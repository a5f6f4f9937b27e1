// The scheduling examples are what systemd and cron accept, and the binkd
// hook tries a run again only when another run is busy; logrotate rotates
// the sample node's logs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

// systemd-analyze checks the units; the services' programs are the ones
// built and shipped here, since the installed ones need not be there.
TEST(Examples, SystemdUnitsVerify) {
  if (!HaveProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  tScratchNode node;
  const std::string hook = std::string(KV_SOURCE_DIR) + "/examples/binkd/kelvane-hook";
  const std::pair<std::string, std::string> programs[] = {
      {"ExecStart=/usr/bin/kelvane", std::string("ExecStart=") + KV_BINARY},
      {"ExecStart=/srv/fido/bin/kelvane-hook", "ExecStart=" + hook}};
  for (const char* unit : {"kelvane@.service", "kelvane-pack.timer", "kelvane-maint.timer",
                           "kelvane-toss.service", "kelvane-toss.path", "kelvane-toss.timer"}) {
    std::string text = ReadSource(std::string("examples/systemd/") + unit);
    ASSERT_FALSE(text.empty()) << unit;
    for (const auto& [from, to] : programs) {
      if (size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
    }
    node.Write(unit, text);
  }
  // The timers name instances of the template.
  node.Write("kelvane@PACK.service", node.Read("kelvane@.service"));
  node.Write("kelvane@MAINT.service", node.Read("kelvane@.service"));
  const std::string out = CommandOutput(
      "cd '" + node.Root().string() +
      "' && systemd-analyze verify --man=no ./kelvane-pack.timer ./kelvane-maint.timer "
      "./kelvane@PACK.service ./kelvane-toss.service ./kelvane-toss.path ./kelvane-toss.timer "
      "2>&1 | grep -v 'User=\\|Group=\\|WorkingDirectory' ; true");
  EXPECT_EQ(out, "");
}

// Every job line of the cron file has five time fields, a user and a
// command that runs kelvane with a command word, or the hook's toss.
TEST(Examples, CronJobsAreWellFormed) {
  std::istringstream in(ReadSource("examples/cron/kelvane"));
  int jobs = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.find('=') != std::string::npos) continue;
    std::istringstream fields(line);
    std::string field;
    int count = 0;
    for (; count < 6 && fields >> field; ++count) {
    }
    std::string command;
    std::getline(fields, command);
    EXPECT_EQ(count, 6) << line;
    EXPECT_THAT(command, ::testing::ContainsRegex("kelvane (PACK|MAINT)|kelvane-hook /srv/fido toss")) << line;
    ++jobs;
  }
  EXPECT_EQ(jobs, 3);
}

// The hook with a stand-in kelvane that ends with the given codes in turn:
// status 7 (another run busy) is tried again, status 11 (the semaphore
// cannot be created) is not, and the hook says why it gave up.
TEST(Examples, HookRetriesOnlyABusyRun) {
  struct tCase {
    std::vector<int> Codes;  // the stand-in's exit codes, one per call
    int Calls;
    int Status;
    std::string Says;  // on standard error; empty: nothing
  };
  const tCase cases[] = {
      {.Codes = {0}, .Calls = 1, .Status = 0},
      {.Codes = {7, 7, 0}, .Calls = 3, .Status = 0},
      {.Codes = {11, 0}, .Calls = 1, .Status = 11, .Says = "cannot be created"},
      {.Codes = {7, 11, 0}, .Calls = 2, .Status = 11, .Says = "not retried"},
      {.Codes = {7, 7, 7, 7}, .Calls = 3, .Status = 7, .Says = "still busy after 2 tries"},
      {.Codes = {10}, .Calls = 1, .Status = 10},
  };
  const std::string hook = std::string(KV_SOURCE_DIR) + "/examples/binkd/kelvane-hook";
  for (const tCase& c : cases) {
    tScratchNode node;
    std::string codes;
    for (int code : c.Codes) codes += std::to_string(code) + " ";
    // Each call appends a line to calls and ends with the next code.
    node.Write("kelvane", "#!/bin/sh\necho \"$1\" >> calls\nn=$(wc -l < calls)\n"
                          "set -- " + codes + "\nshift $((n - 1))\nexit $1\n");
    std::filesystem::permissions(node.At("kelvane"), std::filesystem::perms::owner_all);
    const std::string out = CommandOutput(
        "cd '" + node.Root().string() + "' && KELVANE='" + node.At("kelvane").string() +
        "' KV_BUSY_TRIES=2 KV_BUSY_WAIT=0 sh '" + hook + "' '" + node.Root().string() +
        "' toss 2>&1; echo \"status $?\"");
    SCOPED_TRACE(codes);
    EXPECT_EQ(Lines(node.Read("calls")).size(), static_cast<size_t>(c.Calls)) << out;
    EXPECT_THAT(out, ::testing::EndsWith("status " + std::to_string(c.Status) + "\n"));
    if (c.Says.empty()) {
      EXPECT_EQ(out, "status " + std::to_string(c.Status) + "\n");
    } else {
      EXPECT_THAT(out, ::testing::HasSubstr(c.Says));
    }
  }
}

// The real program and the hook agree: a FLAGDIR that cannot be made ends
// the run with 11, which the hook gives up on at once instead of waiting.
TEST(Examples, HookGivesUpAtOnceWhenTheSemaphoreCannotBeCreated) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg",
             ReplaceLine(SampleConfig(), "FLAGDIR=", "FLAGDIR=C:\\FIDO\\kelvane.cfg\\FLAGS"));
  PlaceSampleNeeds(node);
  const std::string hook = std::string(KV_SOURCE_DIR) + "/examples/binkd/kelvane-hook";
  const auto start = std::chrono::steady_clock::now();
  const std::string out = CommandOutput(
      "KELVANE='" + std::string(KV_BINARY) + "' KV_BUSY_WAIT=5 sh '" + hook + "' '" +
      node.At("fido").string() + "' toss 2>&1; echo \"status $?\"");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << out;
  EXPECT_THAT(out, ::testing::HasSubstr("ended with 11"));
  EXPECT_THAT(out, ::testing::EndsWith("status 11\n"));
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"), ::testing::HasSubstr("kelvane.bsy"));
}

// The log rotation on the sample node after a toss: the log and the lists of
// tossed areas are renamed whole, and the next run starts a new log.
TEST(Examples, LogrotateRenamesTheLogsAndTheNextRunStartsANewOne) {
  if (!std::filesystem::exists("/usr/sbin/logrotate")) GTEST_SKIP() << "logrotate is missing";
  tScratchNode node;
  node.Write("fido/kelvane.cfg", SampleConfig());
  PlaceSampleNeeds(node);
  for (const char* name : {"sample01.tic", "news2612.txt"}) {
    node.Write(std::string("fido/INBOUND/") + name,
               ReadSource(std::string("examples/node/inbound/") + name));
  }
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  const char* rotated[] = {"KELVANE.LOG", "areas.log", "bbsarea.log"};
  std::vector<std::string> before;
  for (const char* name : rotated) before.push_back(node.Read(std::string("fido/") + name));
  ASSERT_THAT(before[1], ::testing::HasSubstr("FILES.NEWS"));

  std::string conf = ReadSource("examples/logrotate/kelvane");
  for (size_t at = conf.find("/srv/fido"); at != std::string::npos;
       at = conf.find("/srv/fido", at + 1)) {
    conf.replace(at, 9, node.At("fido").string());
  }
  node.Write("logrotate.conf", conf);
  const std::string out = CommandOutput("/usr/sbin/logrotate -f -s '" +
                                        node.At("state").string() + "' '" +
                                        node.At("logrotate.conf").string() + "' 2>&1");
  EXPECT_EQ(out, "");
  for (size_t i = 0; i < before.size(); ++i) {
    const std::string name = std::string("fido/") + rotated[i];
    EXPECT_EQ(node.Read(name + ".1"), before[i]) << name;
    EXPECT_FALSE(node.Exists(name)) << name << " is left to the next run";
  }

  ASSERT_EQ(node.Run({"CHECK"}).ExitCode, 0);
  const std::vector<tLogLine> lines = LogLines(node.Read("fido/KELVANE.LOG"));
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.front().Text, ::testing::StartsWith("begin"));
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"), ::testing::Not(::testing::HasSubstr("news2612")));
}

}  // namespace
}  // namespace kv::test
