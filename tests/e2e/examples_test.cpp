// The scheduling examples are what systemd and cron accept; the binkd hook
// tries a run again only when another run is busy, and the systemd toss
// tosses again what arrived while it ran; logrotate rotates the sample
// node's logs.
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
    EXPECT_THAT(command,
                ::testing::ContainsRegex("kelvane (PACK|MAINT)|kelvane-hook /srv/fido toss"))
        << line;
    ++jobs;
  }
  EXPECT_EQ(jobs, 3);
}

// A stand-in for kelvane: each call appends its command word to `calls`,
// then does the call's step of `steps` ('n': a new file arrives in INBOUND,
// 'g': INBOUND/wait.tic grows, '.': nothing; the first call also removes
// INBOUND/gone.tic, as a toss removes what it placed; '.' for the calls
// past `steps`) and ends with the call's code of `codes`.
void WriteStandIn(tScratchNode& node, const std::vector<int>& codes, const std::string& steps) {
  std::string codeList;
  for (int code : codes) codeList += std::to_string(code) + " ";
  std::string stepList;
  for (size_t i = 0; i < codes.size(); ++i) {
    stepList += std::string(1, i < steps.size() ? steps[i] : '.') + " ";
  }
  const std::string script = R"(#!/bin/sh
echo "$1" >> calls
n=$(wc -l < calls)
rm -f "$IN/gone.tic"
set -- STEPS
shift $((n - 1))
case $1 in
  n) echo new > "$IN/new$n.txt" ;;
  g) echo more >> "$IN/wait.tic" ;;
esac
set -- CODES
shift $((n - 1))
exit $1
)";
  node.Write("kelvane",
             ReplaceAll(ReplaceAll(ReplaceAll(script, "$IN", node.At("INBOUND").string()), "STEPS",
                                   stepList),
                        "CODES", codeList));
  std::filesystem::permissions(node.At("kelvane"), std::filesystem::perms::owner_all);
}

// The hook's outcome with the stand-in: how often it called kelvane, its
// status, and what it said on standard error (empty: nothing).
struct tHookCase {
  std::vector<int> Codes;  // the stand-in's exit codes, one per call
  std::string Steps;       // what happens in the inbound during each call
  int Calls;
  int Status;
  std::string Says;
};

void ExpectHook(const tHookCase& c, const std::string& arguments) {
  tScratchNode node;
  node.Write("INBOUND/gone.tic", "placed\n");
  node.Write("INBOUND/wait.tic", "waits for its file\n");
  WriteStandIn(node, c.Codes, c.Steps);
  const std::string hook = std::string(KV_SOURCE_DIR) + "/examples/binkd/kelvane-hook";
  const std::string out =
      CommandOutput("cd '" + node.Root().string() + "' && KELVANE='" + node.At("kelvane").string() +
                    "' KV_BUSY_TRIES=2 KV_BUSY_WAIT=0 KV_TOSS_ROUNDS=3 sh '" + hook + "' '" +
                    node.Root().string() + "' " + arguments + " 2>&1; echo \"status $?\"");
  EXPECT_EQ(Lines(node.Read("calls")).size(), static_cast<size_t>(c.Calls)) << out;
  EXPECT_THAT(out, ::testing::EndsWith("status " + std::to_string(c.Status) + "\n"));
  if (c.Says.empty()) {
    EXPECT_EQ(out, "status " + std::to_string(c.Status) + "\n");
  } else {
    EXPECT_THAT(out, ::testing::HasSubstr(c.Says));
  }
}

// Status 7 (another run busy) is tried again, status 11 (the semaphore
// cannot be created) is not, and the hook says why it gave up.
TEST(Examples, HookRetriesOnlyABusyRun) {
  const tHookCase cases[] = {
      {.Codes = {0}, .Calls = 1, .Status = 0},
      {.Codes = {7, 7, 0}, .Calls = 3, .Status = 0},
      {.Codes = {11, 0}, .Calls = 1, .Status = 11, .Says = "cannot be created"},
      {.Codes = {7, 11, 0}, .Calls = 2, .Status = 11, .Says = "not retried"},
      {.Codes = {7, 7, 7, 7}, .Calls = 3, .Status = 7, .Says = "still busy after 2 tries"},
      {.Codes = {10}, .Calls = 1, .Status = 10},
  };
  for (const tHookCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Codes));
    ExpectHook(c, "toss");
  }
}

// With the inbound named (as the systemd toss does), a file that arrives
// or grows during a toss gets another toss, up to KV_TOSS_ROUNDS in a row;
// what the toss itself removes does not, nor does a run that failed.
// Without it, the hook tosses once, as after a binkd session.
TEST(Examples, HookTossesAgainWhatArrivedDuringTheToss) {
  const tHookCase cases[] = {
      {.Codes = {0, 0}, .Steps = "..", .Calls = 1, .Status = 0},
      {.Codes = {0, 0, 0}, .Steps = "n..", .Calls = 2, .Status = 0},
      {.Codes = {0, 0, 0}, .Steps = "g..", .Calls = 2, .Status = 0},
      {.Codes = {0, 0, 0, 0}, .Steps = "nnnn", .Calls = 3, .Status = 0, .Says = "kept arriving"},
      {.Codes = {12, 0}, .Steps = "n.", .Calls = 1, .Status = 12},
  };
  for (const tHookCase& c : cases) {
    SCOPED_TRACE(c.Steps + " " + ::testing::PrintToString(c.Codes));
    ExpectHook(c, "toss INBOUND");
  }
  ExpectHook({.Codes = {0, 0}, .Steps = "n.", .Calls = 1, .Status = 0}, "toss");
  ExpectHook({.Codes = {0}, .Calls = 0, .Status = 2, .Says = "no directory"}, "toss NOWHERE");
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
  const std::string out =
      CommandOutput("KELVANE='" + std::string(KV_BINARY) + "' KV_BUSY_WAIT=5 sh '" + hook + "' '" +
                    node.At("fido").string() + "' toss 2>&1; echo \"status $?\"");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << out;
  EXPECT_THAT(out, ::testing::HasSubstr("ended with 11"));
  EXPECT_THAT(out, ::testing::EndsWith("status 11\n"));
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"), ::testing::HasSubstr("kelvane.bsy"));
}

// The systemd toss as the unit runs it: its working directory, its
// environment alone and its command line, with /srv moved to a scratch
// node. The hub's TIC waits for its file, which arrives while that toss
// runs (after the real kelvane has tossed, the stand-in moves it into the
// inbound); systemd would start no toss for it, and the hook's second toss
// places it.
TEST(Examples, TossServicePlacesAFileThatArrivedDuringItsToss) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", SampleConfig());
  PlaceSampleNeeds(node);
  node.Write("fido/INBOUND/sample01.tic", ReadSource("examples/node/inbound/sample01.tic"));
  node.Write("news2612.txt", ReadSource("examples/node/inbound/news2612.txt"));
  node.Write("kelvane", "#!/bin/sh\nlate='" + node.At("news2612.txt").string() + "'\n'" +
                            std::string(KV_BINARY) + "' \"$@\"\nrc=$?\necho \"$1\" >> '" +
                            node.At("calls").string() + "'\n[ -f \"$late\" ] && mv \"$late\" '" +
                            node.At("fido/INBOUND").string() + "/'\nexit $rc\n");
  std::filesystem::permissions(node.At("kelvane"), std::filesystem::perms::owner_all);

  node.Write("fido/bin/kelvane-hook", ReadSource("examples/binkd/kelvane-hook"));
  std::filesystem::permissions(node.At("fido/bin/kelvane-hook"), std::filesystem::perms::owner_all);
  const std::string command =
      ServiceCommand(node, "kelvane-toss.service", "KELVANE='" + node.At("kelvane").string() + "'");
  ASSERT_FALSE(command.empty());
  const std::string out = CommandOutput(command);
  EXPECT_EQ(out, "status 0\n");
  const std::string log = node.Read("fido/KELVANE.LOG");
  EXPECT_THAT(log, ::testing::HasSubstr("Waiting for \"news2612.txt\""));
  EXPECT_EQ(node.Read("fido/FILES/NEWS/news2612.txt"),
            ReadSource("examples/node/inbound/news2612.txt"))
      << log;
  EXPECT_EQ(Lines(node.Read("calls")), (std::vector<std::string>{"TOSS", "TOSS"}));
  EXPECT_TRUE(std::filesystem::is_empty(node.At("fido/INBOUND"))) << log;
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

  node.Write("logrotate.conf", ReplaceAll(ReadSource("examples/logrotate/kelvane"), "/srv/fido",
                                          node.At("fido").string()));
  const std::string out = CommandOutput("/usr/sbin/logrotate -f -s '" + node.At("state").string() +
                                        "' '" + node.At("logrotate.conf").string() + "' 2>&1");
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
