// The built binary stopped by real signals, as cron, systemd and timeout send
// them, and the configuration's mode kept across the write-back. The signals
// come from the unpacker the toss starts: a script that signals the kelvane
// process above it, so no process is looked for by name. A watchdog in
// the same script kills a run that does not end within 30 seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kTics = 400;
const tLogLine kEndLine{'+', "end, Kelvane/16 0.8beta13"};

std::string TicName(int i) {
  std::string digits = std::to_string(i);
  return "t" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits + ".tic";
}

tTicDrop Drop(int i) {
  return {.Name = TicName(i),
          .File = "f" + std::to_string(i) + ".zip",
          .Content = "content of file " + std::to_string(i)};
}

// The unpacker for *.ARC in the inbound: runs `body` with the archive as $1
// and the run that started it as $RUN (the shell between them skipped).
std::string UnpackerConfig(const tScratchNode& node, const std::string& body) {
  const std::string script = node.At("sig.sh").string();
  node.Write("sig.sh",
             "#!/bin/sh\n"
             "RUN=$PPID\n"
             "for up in 1 2 3; do\n"
             "  [ \"$(cat /proc/$RUN/comm)\" = kelvane ] && break\n"
             "  RUN=$(cut -d' ' -f4 /proc/$RUN/stat)\n"
             "done\n"
             "( i=0; while kill -0 $RUN 2>/dev/null && [ $i -lt 300 ]; do sleep 0.1; "
             "i=$((i+1)); done; [ $i -ge 300 ] && kill -KILL $RUN ) >/dev/null 2>&1 &\n" +
                 body + "\n");
  return TossConfig() + "[UNPACKER]\nUNPACKER=1,SIG,sh " + script +
         " %A\n[ARCNAMES]\nARCNAME=*.ARC,1\n";
}

// Whether the TIC and its file are still in the inbound as dropped, or the
// file is in its area and nothing of it is left in the inbound.
std::string StateOf(const tScratchNode& node, int i) {
  const tTicDrop drop = Drop(i);
  const bool inInbound = node.Exists("fido/inbound/" + drop.Name);
  if (inInbound && node.Read("fido/inbound/" + drop.Name) == TicText(drop) &&
      node.Read("fido/inbound/" + drop.File) == drop.Content &&
      !node.Exists("fido/FILES/FILES/" + drop.File)) {
    return "untouched";
  }
  if (!inInbound && !node.Exists("fido/inbound/" + drop.File) &&
      node.Read("fido/FILES/FILES/" + drop.File) == drop.Content) {
    return "tossed";
  }
  return "half done";
}

class InterruptE2E : public ::testing::TestWithParam<const char*> {};

// Signalled once some TICs are tossed, the run finishes the TIC at hand and
// ends in order; the next run tosses the rest.
TEST_P(InterruptE2E, TossStopsBetweenTicsAndTheNextRunFinishes) {
  const std::string sig = GetParam();
  tScratchNode node;
  const std::string log = node.At("fido/KELVANE.LOG").string();
  // Signalled in the background once five TICs are in the log, while the
  // toss goes on with the others.
  const std::string killer = "( n=0; while [ $n -lt 1000 ] && [ \"$(grep -c 'Processing .*tic' '" +
                             log + "')\" -lt 5 ]; do sleep 0.01; n=$((n+1)); done; kill -" + sig +
                             " $RUN ) >/dev/null 2>&1 &\nexit 0";
  node.Write("fido/kelvane.cfg", UnpackerConfig(node, killer));
  for (int i = 1; i <= kTics; ++i) DropTic(node, Drop(i));
  node.Write("fido/inbound/go.arc", "starts the signal");

  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 255) << run.Console;
  EXPECT_THAT(run.Console, HasSubstr("^C\n"));
  EXPECT_FALSE(node.Exists("fido/FLAGS/kelvane.bsy"));
  std::vector<tLogLine> lines = LogLines(node.Read("fido/KELVANE.LOG"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kEndLine);
  int tossed = 0;
  for (int i = 1; i <= kTics; ++i) {
    std::string state = StateOf(node, i);
    ASSERT_NE(state, "half done") << TicName(i);
    if (state == "tossed") ++tossed;
  }
  EXPECT_GE(tossed, 5);
  EXPECT_LT(tossed, kTics) << "the signal came too late to test anything";
  EXPECT_THAT(lines, Contains(tLogLine{'!', "Interrupted by SIG" + sig + ", stopping after " +
                                                std::to_string(tossed) + " of " +
                                                std::to_string(kTics) + " TICs"}));

  tRunResult again = node.Run({"TOSS"});
  ASSERT_EQ(again.ExitCode, 0) << again.Console;
  for (int i = 1; i <= kTics; ++i) ASSERT_EQ(StateOf(node, i), "tossed") << TicName(i);
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptE2E, ::testing::Values("TERM", "INT", "HUP"));

// A signal while the unpacker runs: the run waits for it, takes its result,
// and stops before the next archive.
TEST(InterruptE2EArchiver, ASlowUnpackerIsWaitedForThenTheRunStops) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", UnpackerConfig(node, "kill -TERM $RUN\nsleep 1\nexit 0"));
  node.Write("fido/inbound/a.arc", "first");
  node.Write("fido/inbound/b.arc", "second");
  DropTic(node, Drop(1));

  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 255) << run.Console;
  EXPECT_FALSE(node.Exists("fido/FLAGS/kelvane.bsy"));
  std::vector<tLogLine> lines = LogLines(node.Read("fido/KELVANE.LOG"));
  EXPECT_EQ(lines.back(), kEndLine);
  // One archive went through the unpacker, the other was not started.
  EXPECT_NE(node.Exists("fido/inbound/a.arc"), node.Exists("fido/inbound/b.arc"));
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"),
              HasSubstr("Interrupted by SIGTERM, stopping before unpacking C:\\FIDO\\INBOUND\\"));
  EXPECT_EQ(StateOf(node, 1), "untouched");
}

// timeout(1) sends its signal to the run and then to the run's process
// group: the run may get it twice at once, which is one request to stop.
// The unpacker it waits for runs in a group of its own and does not get it:
// COMMANDTIMEOUT ends the wait.
TEST(InterruptE2EArchiver, TimeoutStopsTheRunInOrder) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg",
             ReplaceLine(TossConfig(), "LOCALPWD=", "LOCALPWD=LOCAL\nCOMMANDTIMEOUT=2") +
                 "[UNPACKER]\nUNPACKER=1,SLOW,sleep 20\n[ARCNAMES]\nARCNAME=*.ARC,1\n");
  node.Write("fido/inbound/a.arc", "first");
  node.Write("fido/inbound/b.arc", "second");
  DropTic(node, Drop(1));
  node.SetLauncher("timeout --preserve-status -s TERM 0.5");

  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 255) << run.Console;
  EXPECT_FALSE(node.Exists("fido/FLAGS/kelvane.bsy"));
  std::vector<tLogLine> lines = LogLines(node.Read("fido/KELVANE.LOG"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kEndLine);
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"),
              HasSubstr("Interrupted by SIGTERM, stopping before unpacking C:\\FIDO\\INBOUND\\"));
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"),
              HasSubstr("Stopped \"sleep 20\" after 2 s (COMMANDTIMEOUT)"));
  EXPECT_EQ(StateOf(node, 1), "untouched");
  node.SetLauncher("");
  node.Write("fido/kelvane.cfg", TossConfig());
  EXPECT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(StateOf(node, 1), "tossed");
}

// A second signal does not wait for the next safe point.
TEST(InterruptE2EArchiver, ASecondSignalEndsTheRunAtOnce) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg",
             UnpackerConfig(node, "kill -TERM $RUN\nsleep 0.2\nkill -INT $RUN\nsleep 2\nexit 0"));
  node.Write("fido/inbound/a.arc", "first");
  DropTic(node, Drop(1));

  tRunResult run = node.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 255) << run.Console;
  EXPECT_THAT(run.Console, HasSubstr("^C\n"));
  // Ended like a crash: the semaphore stays, the log has no end line.
  EXPECT_TRUE(node.Exists("fido/FLAGS/kelvane.bsy"));
  EXPECT_THAT(LogLines(node.Read("fido/KELVANE.LOG")), Not(Contains(kEndLine)));
  EXPECT_EQ(StateOf(node, 1), "untouched");
}

// An event script that pipes the console into a program which ends early:
// the run loses its console output, not its work or the semaphore.
TEST(InterruptE2EArchiver, AConsolePipeClosedEarlyDoesNotStopTheRun) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  for (int i = 1; i <= kTics; ++i) DropTic(node, Drop(i));
  node.SetLauncher("/bin/bash -c '\"$@\" | true; exit ${PIPESTATUS[0]}' kv");

  tRunResult run = node.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_FALSE(node.Exists("fido/FLAGS/kelvane.bsy"));
  EXPECT_EQ(LogLines(node.Read("fido/KELVANE.LOG")).back(), kEndLine);
  for (int i = 1; i <= kTics; ++i) ASSERT_EQ(StateOf(node, i), "tossed") << TicName(i);
}

struct tOwner {
  uint32_t Mode = 0;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

tOwner OwnerOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// The configuration holds the links' passwords: written back, it keeps who may
// read it, also after a run that a signal stopped.
TEST(ConfigWriteBack, KeepsTheModeOwnerAndGroupOfTheFile) {
  tScratchNode node;
  const std::string cfg = node.At("fido/kelvane.cfg").string();
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  node.Write("fido/inbound/.keep", "");
  struct {
    uint32_t mode;
    bool giveAway;         // to nobody, where the test runs as root
    const char* unpacker;  // empty: no archive in the inbound
  } cases[] = {
      {0600, false, ""},
      {0640, true, ""},
      {0600, true, "kill -HUP $RUN\nexit 0"},
  };
  for (const auto& c : cases) {
    std::string text = c.unpacker[0] == '\0' ? TossConfig() : UnpackerConfig(node, c.unpacker);
    // A blank line that the write-back drops shows that the file was rewritten.
    node.Write("fido/kelvane.cfg", "\n" + text);
    // The signal comes while the first archive is unpacked; the second is
    // where the run stops.
    if (c.unpacker[0] != '\0') {
      node.Write("fido/inbound/a.arc", "x");
      node.Write("fido/inbound/b.arc", "x");
    }
    ASSERT_EQ(chmod(cfg.c_str(), c.mode), 0);
    const bool gaveAway = c.giveAway && root && chown(cfg.c_str(), kNobody, kNobody) == 0;
    const tOwner before = OwnerOf(cfg);

    tRunResult run = node.Run({"TOSS"});
    EXPECT_EQ(run.ExitCode, c.unpacker[0] == '\0' ? 0 : 255) << run.Console;
    EXPECT_EQ(node.Read("fido/kelvane.cfg").substr(0, 9), "[GENERAL]") << "rewritten";
    const tOwner after = OwnerOf(cfg);
    EXPECT_EQ(after.Mode, c.mode) << std::oct << c.mode;
    EXPECT_EQ(after.Uid, before.Uid);
    EXPECT_EQ(after.Gid, before.Gid);
    if (gaveAway) {
      EXPECT_EQ(after.Uid, kNobody);
    }
  }
}

}  // namespace
}  // namespace kv::test
