// The busy semaphore: exit code 7 only while another run holds it, 11 when
// it cannot be created (which waiting does not mend). With REMOVESTALEBSY on
// the run names itself in the semaphore it makes, and a semaphore that a run
// of this program on this host left when its process died is removed. Any
// other semaphore blocks the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/toss_node.h"
#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr const char* kCfg = "C:\\FIDO\\kelvane.cfg";
constexpr const char* kBsy = "C:\\FIDO\\FLAGS\\kelvane.bsy";
constexpr const char* kLog = "C:\\FIDO\\KELVANE.LOG";
constexpr const char* kRemoved = "1 Removed stale kelvane.bsy of process 77";

std::string Config(bool removeStale) {
  std::string cfg = test::TossConfig();
  if (removeStale) cfg.insert(cfg.find('\n') + 1, "REMOVESTALEBSY=Yes\n");
  return cfg;
}

// A run without a command word: it reads the configuration, takes and
// releases the semaphore and shows the usage.
int RunOptionsOnly(tPlatform& platform) { return RunProgram(platform, {"-C" + std::string(kCfg)}); }

// A hook retries 7 and gives up on 11, so each cause must end with its code,
// whichever way the semaphore is made; the log says which cause it was.
TEST(BusySemaphore, OnlyAnotherRunHoldingItEndsWithSeven) {
  const struct {
    const char* what;
    tFaultOp op;  // foCount: no fault
    int16_t code;
    std::string_view path;
    int exitCode;
    std::string logged;  // the line after the first error line
  } cases[] = {
      {"held by another run", foCount, 0, "", kExitBusy,
       "1   hint: another run holds C:\\FIDO\\FLAGS\\kelvane.bsy; if none is running, a "
       "crashed run left it: delete it"},
      {"no directory", foMakeDir, kErrAccessDenied, "FLAGS", kExitBusyNotCreated,
       "1   Error 3 (no such directory): the semaphore directory \"C:\\FIDO\\FLAGS\" does not "
       "exist; no other run holds the semaphore"},
      {"not writable", foOpen, kErrAccessDenied, "kelvane.bsy", kExitBusyNotCreated,
       "1   Error 5 (permission denied, or a read-only file system): no file can be created in the "
       "semaphore "
       "directory \"C:\\FIDO\\FLAGS\"; no other run holds the semaphore"},
      {"disk full", foClose, kErrDiskWrite, "kelvane.bsy", kExitBusyNotCreated,
       "1   Error 101 (disk full, or a write error): the file could not be written in the "
       "semaphore directory \"C:\\FIDO\\FLAGS\"; no other run holds the semaphore"},
  };
  for (bool removeStale : {false, true}) {
    for (const auto& c : cases) {
      const std::string what = std::string(c.what) + (removeStale ? ", REMOVESTALEBSY" : "");
      tMemPlatform mem;
      tFaultyPlatform faulty(mem);
      ASSERT_TRUE(mem.WriteFile(kCfg, Config(removeStale)));
      if (c.op == foCount) {
        ASSERT_TRUE(mem.WriteFile(kBsy, "Kelvane 77 memhost\r\n"));
        mem.SetProcess(77, psThisProgram);
      } else {
        faulty.FailAlways(c.op, c.code, c.path);
      }
      EXPECT_EQ(RunOptionsOnly(faulty), c.exitCode) << what;
      const auto log = test::LogLines(mem, kLog, "KELVANE");
      auto found = std::find(log.begin(), log.end(), c.logged);
      ASSERT_NE(found, log.end()) << what;
      EXPECT_EQ(found[-1], c.op == foCount ? "1 kelvane.bsy found - aborting"
                                           : "1 Couldn't create " + std::string(kBsy) + "!")
          << what;
      // A semaphore the run could not finish is not left to stop the next runs.
      if (c.op != foCount) {
        EXPECT_FALSE(mem.Exists(kBsy)) << what;
      }
    }
  }
}

TEST(StaleBusySemaphore, OnlyOneOfADeadRunOfThisProgramOnThisHostIsRemoved) {
  // The fake host is "memhost", this process 4242; process 77 is as given.
  const struct {
    const char* what;
    bool on;
    std::string content;
    tProcessState writer;
    bool removed;
  } cases[] = {
      {"its process is gone", true, "Kelvane 77 memhost\r\n", psGone, true},
      {"its id now runs another program", true, "Kelvane 77 memhost\r\n", psOtherProgram, true},
      {"without a line end", true, "Kelvane 77 memhost", psGone, true},
      {"the run is alive", true, "Kelvane 77 memhost\r\n", psThisProgram, false},
      {"the switch is off", false, "Kelvane 77 memhost\r\n", psGone, false},
      {"empty", true, "", psGone, false},
      {"another host", true, "Kelvane 77 otherhost\r\n", psGone, false},
      {"another program", true, "Mailer 77 memhost\r\n", psGone, false},
      {"more than the line", true, "Kelvane 77 memhost\r\nMailer\r\n", psGone, false},
      {"no process id", true, "Kelvane 0x4d memhost\r\n", psGone, false},
      {"process id 0", true, "Kelvane 0 memhost\r\n", psGone, false},
  };
  for (const auto& c : cases) {
    tMemPlatform mem;
    ASSERT_TRUE(mem.WriteFile(kCfg, Config(c.on)));
    ASSERT_TRUE(mem.WriteFile(kBsy, c.content));
    mem.SetProcess(77, c.writer);
    EXPECT_EQ(RunOptionsOnly(mem), c.removed ? kExitOk : kExitBusy) << c.what;
    const auto log = test::LogLines(mem, kLog, "KELVANE");
    if (c.removed) {
      EXPECT_THAT(log, Contains(kRemoved)) << c.what;
      // The run went on, took the semaphore and released it at its end.
      EXPECT_FALSE(mem.Exists(kBsy)) << c.what;
    } else {
      EXPECT_THAT(log, Contains("1 kelvane.bsy found - aborting")) << c.what;
      EXPECT_THAT(log, Not(Contains(kRemoved))) << c.what;
      EXPECT_EQ(mem.ReadFile(kBsy), c.content) << c.what;
    }
  }
}

TEST(StaleBusySemaphore, OneNamingThisProcessIsOld) {
  // This run has not made its semaphore yet, so an earlier process with the
  // same id did.
  tMemPlatform mem;
  ASSERT_TRUE(mem.WriteFile(kCfg, Config(true)));
  ASSERT_TRUE(mem.WriteFile(kBsy, "Kelvane 4242 memhost\r\n"));
  EXPECT_EQ(RunOptionsOnly(mem), kExitOk);
  EXPECT_THAT(test::LogLines(mem, kLog, "KELVANE"),
              Contains("1 Removed stale kelvane.bsy of process 4242"));
}

TEST(StaleBusySemaphore, TheRunNamesItselfInItsSemaphoreOnlyWithTheSwitch) {
  for (bool on : {false, true}) {
    tMemPlatform mem;
    tFaultyPlatform faulty(mem);
    ASSERT_TRUE(mem.WriteFile(kCfg, Config(on)));
    // The semaphore stays behind, as after a crash, to be looked at; the run
    // says so in its exit code, as every later one would end with 7.
    faulty.FailAlways(foRemove, kErrAccessDenied, "kelvane.bsy");
    EXPECT_EQ(RunOptionsOnly(faulty), kExitBusyNotCreated) << on;
    EXPECT_EQ(mem.ReadFile(kBsy), on ? "Kelvane 4242 memhost\r\n" : "") << on;

    // The next run of the same process id on this host takes it over.
    faulty.ClearFaults();
    EXPECT_EQ(RunOptionsOnly(faulty), on ? kExitOk : kExitBusy) << on;
  }
}

// A semaphore the run cannot remove would stop every later run: one failure
// is tried again, and one that stays is told with a hint and exit 11.
TEST(BusySemaphore, ARunThatCannotRemoveItsSemaphoreSaysSo) {
  for (uint32_t failures : {1u, 2u}) {
    tMemPlatform mem;
    tFaultyPlatform faulty(mem);
    ASSERT_TRUE(mem.WriteFile(kCfg, Config(false)));
    faulty.FailOn(foRemove, kErrDiskWrite, 1, failures, "kelvane.bsy");
    const bool left = failures == 2;
    EXPECT_EQ(RunOptionsOnly(faulty), left ? kExitBusyNotCreated : kExitOk) << failures;
    EXPECT_EQ(mem.Exists(kBsy), left) << failures;
    const std::vector<std::string> log = test::LogLines(mem, kLog, "KELVANE");
    EXPECT_EQ(std::count(log.begin(), log.end(), "1 Couldn't delete " + std::string(kBsy)),
              left ? 1 : 0)
        << failures;
  }
}

TEST(StaleBusySemaphore, WhatKilledRunsLeftBesideTheSemaphoreIsCleared) {
  // Runs killed while they wrote their semaphore beside it: the file is
  // named after the process and is empty or names it.
  tMemPlatform mem;
  ASSERT_TRUE(mem.WriteFile(kCfg, Config(true)));
  const std::string beside = std::string(kBsy) + ".";
  const struct {
    const char* name;
    std::string content;
    bool removed;
  } cases[] = {
      {"77", "Kelvane 77 memhost\r\n", true},
      {"79", "", true},
      {"78", "Kelvane 78 memhost\r\n", false},  // still running: it takes it now
      {"80", "Kelvane 81 memhost\r\n", false},  // not what such a run writes
      {"old", "", false},
      {"12345678901", "", false},
  };
  for (const auto& c : cases) ASSERT_TRUE(mem.WriteFile(beside + c.name, c.content));
  mem.SetProcess(78, psThisProgram);
  EXPECT_EQ(RunOptionsOnly(mem), kExitOk);
  const auto log = test::LogLines(mem, kLog, "KELVANE");
  for (const auto& c : cases) {
    EXPECT_EQ(mem.Exists(beside + c.name), !c.removed) << c.name;
    EXPECT_EQ(std::count(log.begin(), log.end(), "2 Removed stale " + beside + c.name),
              c.removed ? 1 : 0)
        << c.name;
  }
  // This run's own file went into place and was released with it.
  EXPECT_FALSE(mem.Exists(beside + "4242"));
}

}  // namespace
}  // namespace kv
