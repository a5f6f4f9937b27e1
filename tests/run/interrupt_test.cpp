// A signal asks a run to stop: the command ends at its next safe point, the
// run goes through Shutdown (semaphore gone, log end line) and ends with 255;
// what was done is done whole, what was not is left for the next run. Whole
// runs on the in-memory host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/toss_node.h"
#include "fakes/mem_platform.h"
#include "filefix/filefix_world.h"
#include "outbound/arc_list.h"
#include "run/run.h"
#include "tic/log_lines.h"
#include "util/strings.h"

namespace kv {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

constexpr const char* kCfg = "C:\\FIDO\\kelvane.cfg";
constexpr const char* kLog = "C:\\FIDO\\KELVANE.LOG";
constexpr const char* kBusy = "C:\\FIDO\\FLAGS\\kelvane.bsy";
constexpr const char* kEnd = "2 end, Kelvane/16 0.8beta13\n\n";
// Interruption() is asked once after the configuration has been read and once
// after the semaphore has been taken, before the command starts.
constexpr uint32_t kQueriesBeforeCommand = 2;

class tNode {
 public:
  explicit tNode(const std::string& extraConfig = {}) {
    (void)mem.WriteFile(kCfg, test::TossConfig() + extraConfig);
    (void)mem.MakeDirs("C:\\FIDO\\INBOUND");
  }
  int Run(const std::string& command) {
    return RunProgram(mem, {command, "-C" + std::string(kCfg)});
  }
  void DropTics(int count) {
    for (int i = 1; i <= count; ++i) {
      test::tTicDrop drop{.Name = "t" + std::to_string(i) + ".tic",
                          .File = "f" + std::to_string(i) + ".zip",
                          .Content = "content " + std::to_string(i)};
      (void)mem.WriteFile("C:\\FIDO\\INBOUND\\" + drop.Name, test::TicText(drop));
      (void)mem.WriteFile("C:\\FIDO\\INBOUND\\" + drop.File, drop.Content);
    }
  }
  std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const tDirEntry& e : mem.FindFiles(dir + "\\*.*", saFiles)) names.push_back(e.Name);
    return names;
  }
  std::vector<std::string> Log() { return test::LogLines(mem, kLog, "KELVANE"); }
  std::string Text(const std::string& path) { return mem.ReadFile(path).value_or("<missing>"); }

  tMemPlatform mem;
};

TEST(Interrupt, TossStopsBetweenTicsAndTheNextRunTossesTheRest) {
  tNode node;
  node.DropTics(5);
  node.mem.Interrupt("SIGTERM", kQueriesBeforeCommand + 2);
  EXPECT_EQ(node.Run("TOSS"), kExitBreak);
  EXPECT_THAT(node.mem.ConsoleText(), HasSubstr("^C\n"));
  EXPECT_FALSE(node.mem.Exists(kBusy));
  std::vector<std::string> log = node.Log();
  EXPECT_THAT(log, Contains("1 Interrupted by SIGTERM, stopping after 2 of 5 TICs"));
  EXPECT_EQ(log.back(), kEnd);
  // Two TICs done whole, three not touched at all.
  EXPECT_THAT(node.Names("C:\\FIDO\\FILES\\FILES"),
              UnorderedElementsAre("f1.zip", "f2.zip", "files.bbs"));
  EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"),
              UnorderedElementsAre("t3.tic", "f3.zip", "t4.tic", "f4.zip", "t5.tic", "f5.zip"));
  EXPECT_EQ(node.Text("C:\\FIDO\\INBOUND\\t3.tic"),
            test::TicText({.Name = "t3.tic", .File = "f3.zip", .Content = "content 3"}));
  EXPECT_THAT(node.Names("C:\\FIDO\\BAD"), ElementsAre());
  // The end of the toss still ran for the two: its run list names the area.
  EXPECT_THAT(node.Text("C:\\FIDO\\areas.log"), HasSubstr("FILES"));

  node.mem.Interrupt("");
  EXPECT_EQ(node.Run("TOSS"), kExitOk);
  EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"), ElementsAre());
  EXPECT_THAT(node.Names("C:\\FIDO\\FILES\\FILES"),
              UnorderedElementsAre("f1.zip", "f2.zip", "files.bbs", "f3.zip", "f4.zip", "f5.zip"));
  // Each file listed exactly once (names compared without regard to case).
  std::string bbs = UpperCase(node.Text("C:\\FIDO\\FILES\\FILES\\files.bbs"));
  for (int i = 1; i <= 5; ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    EXPECT_EQ(bbs.find(name), bbs.rfind(name)) << name << " listed once:\n" << bbs;
    EXPECT_NE(bbs.find(name), std::string::npos) << name;
  }
}

TEST(Interrupt, ASignalBeforeTheCommandEndsTheRunInOrder) {
  struct {
    const char* signal;
    uint32_t queries;  // answered "none" first
  } cases[] = {
      {"SIGHUP", 0},  // while the configuration was read
      {"SIGINT", 1},  // while the semaphore was taken
  };
  for (const auto& c : cases) {
    tNode node;
    node.DropTics(1);
    node.mem.Interrupt(c.signal, c.queries);
    EXPECT_EQ(node.Run("TOSS"), kExitBreak) << c.signal;
    EXPECT_FALSE(node.mem.Exists(kBusy)) << c.signal;
    std::vector<std::string> log = node.Log();
    EXPECT_THAT(log,
                Contains("1 Interrupted by " + std::string(c.signal) + ", stopping before TOSS"));
    EXPECT_THAT(log, Not(Contains("3 Toss"))) << c.signal;
    EXPECT_EQ(log.back(), kEnd) << c.signal;
    EXPECT_THAT(node.mem.ConsoleText(), HasSubstr("^C\n")) << c.signal;
    EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"), ElementsAre("t1.tic", "f1.zip")) << c.signal;
  }
}

// The unpacker is waited for; the toss stops before the next archive, and
// the TICs that the first one brought wait for the next run.
TEST(Interrupt, TossStopsBetweenArchivesAfterTheArchiverEnds) {
  tNode node("[UNPACKER]\nUNPACKER=1,ZIP,unzip %A -d %D\n[ARCNAMES]\nARCNAME=*.ARC,1\n");
  (void)node.mem.WriteFile("C:\\FIDO\\INBOUND\\a.arc", "first");
  (void)node.mem.WriteFile("C:\\FIDO\\INBOUND\\b.arc", "second");
  node.mem.SetCommandHandler([](std::string_view, tMemPlatform& mem) {
    mem.Interrupt("SIGTERM");
    test::tTicDrop drop{.Name = "in.tic", .File = "in.zip"};
    (void)mem.WriteFile("C:\\FIDO\\INBOUND\\in.tic", test::TicText(drop));
    (void)mem.WriteFile("C:\\FIDO\\INBOUND\\in.zip", drop.Content);
    return 0;
  });
  EXPECT_EQ(node.Run("TOSS"), kExitBreak);
  EXPECT_EQ(node.mem.Commands().size(), 1u);
  EXPECT_THAT(node.Log(), Contains("1 Interrupted by SIGTERM, stopping before unpacking "
                                   "C:\\FIDO\\INBOUND\\b.arc"));
  EXPECT_THAT(node.Names("C:\\FIDO\\INBOUND"), UnorderedElementsAre("b.arc", "in.tic", "in.zip"));
  EXPECT_FALSE(node.mem.Exists(kBusy));
}

std::string ArcRec(const char* addr, const std::string& path) {
  std::string out;
  EncodeArcList({ParseAddress(addr), path, akFile, ""}, out);
  return out;
}

// Two links that want packed mail; the archiver raises the signal while it
// packs the first one's files.
TEST(Interrupt, PackStopsBetweenArchivesAndKeepsTheRestQueued) {
  std::string cfg = test::TossConfig();
  cfg = test::ReplaceLine(cfg, "FLAGS=SENDTIC,AUTOCREATE", "FLAGS=SENDTIC,AUTOCREATE\nPACKER=1");
  cfg = test::ReplaceLine(cfg, "MAIL=HOLD", "MAIL=HOLD\nPACKER=1");
  tNode node;
  (void)node.mem.WriteFile(kCfg, cfg + "[PACKER]\nPACKER=1,ZIP,zip %A -@ < %F\n");
  (void)node.mem.WriteFile("C:\\FIDO\\PT\\a.zip", "a");
  (void)node.mem.WriteFile("C:\\FIDO\\PT\\b.zip", "b");
  const std::string forPaula = ArcRec("2:240/500.7", "C:\\FIDO\\PT\\b.zip");
  (void)node.mem.WriteFile("C:\\FIDO\\arc.lst",
                           ArcRec("2:240/1", "C:\\FIDO\\PT\\a.zip") + forPaula);
  node.mem.SetCommandHandler([](std::string_view, tMemPlatform& mem) {
    mem.Interrupt("SIGINT");
    return 0;
  });
  EXPECT_EQ(node.Run("PACK"), kExitBreak);
  EXPECT_EQ(node.mem.Commands().size(), 1u);
  EXPECT_THAT(node.Log(), Contains("1 Interrupted by SIGINT, stopping after 1 archives"));
  EXPECT_EQ(node.mem.ReadFile("C:\\FIDO\\arc.lst"), forPaula) << "only the packed record went";
  EXPECT_FALSE(node.mem.Exists(kBusy));
}

// The new files of an area, hatched one by one; stopped after the first, the
// area keeps its old LastHatch so the next run finds the second.
TEST(Interrupt, NewFilesHatchStopsBetweenFilesAndTheNextRunHatchesTheRest) {
  std::string cfg = test::ReplaceLine(test::TossConfig(), "FLAGS=CRC,DUPE",
                                      "FLAGS=CRC,DUPE,NEWFILESHATCH\nLASTHATCH=00000010");
  tNode node;
  (void)node.mem.WriteFile(kCfg, cfg);
  (void)node.mem.WriteFile("C:\\FIDO\\FILES\\FILES\\new1.zip", "one");
  (void)node.mem.WriteFile("C:\\FIDO\\FILES\\FILES\\new2.zip", "two");
  node.mem.Tick(60);
  node.mem.Interrupt("SIGTERM", kQueriesBeforeCommand + 1);
  EXPECT_EQ(node.Run("NFH"), kExitBreak);
  EXPECT_THAT(node.Log(), Contains("1 Interrupted by SIGTERM, stopping after 1 hatched files"));
  EXPECT_THAT(node.Names("C:\\FIDO\\FILES\\FILES"), ElementsAre("new2.zip"));
  EXPECT_THAT(UpperCase(node.Text(kCfg)), HasSubstr("LASTHATCH=00000010"));

  node.mem.Interrupt("");
  EXPECT_EQ(node.Run("NFH"), kExitOk);
  EXPECT_THAT(node.Names("C:\\FIDO\\FILES\\FILES"), ElementsAre());
  EXPECT_THAT(UpperCase(node.Text(kCfg)), Not(HasSubstr("LASTHATCH=00000010")));
  std::vector<std::string> inbound = node.Names("C:\\FIDO\\INBOUND");
  EXPECT_THAT(inbound, Contains("new1.zip"));
  EXPECT_THAT(inbound, Contains("new2.zip"));
}

// Passthrough files that nobody waits for, deleted one by one.
TEST(Interrupt, MaintStopsBetweenFilesAndTheNextRunDeletesTheRest) {
  tNode node;
  for (const char* name : {"p1.zip", "p2.zip", "p3.zip"}) {
    (void)node.mem.WriteFile("C:\\FIDO\\PASSTHRU\\" + std::string(name), name);
  }
  // Then one question before the passthrough files and one before each file.
  node.mem.Interrupt("SIGHUP", kQueriesBeforeCommand + 2);
  EXPECT_EQ(node.Run("MAINT"), kExitBreak);
  EXPECT_THAT(node.Log(), Contains("1 Interrupted by SIGHUP, stopping after deleting 1 "
                                   "passthrough files"));
  EXPECT_THAT(node.Names("C:\\FIDO\\PASSTHRU"), ElementsAre("p2.zip", "p3.zip"));
  EXPECT_FALSE(node.mem.Exists(kBusy));

  node.mem.Interrupt("");
  EXPECT_EQ(node.Run("MAINT"), kExitOk);
  EXPECT_THAT(node.Names("C:\\FIDO\\PASSTHRU"), ElementsAre());
}

// FileFix requests answered one by one; the ones not reached stay new.
TEST(Interrupt, ScanStopsBetweenMessagesAndTheNextScanAnswersTheRest) {
  test::tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(test::FileFixSections()), 0);
  for (int i = 1; i <= 3; ++i) world.PutRequest(i, {.Lines = {"%HELP"}});
  auto received = [&world](int number) {
    return (world.Message(number).Attr & test::kAttrReceived) != 0;
  };
  world.Platform().Interrupt("SIGTERM", 1);
  EXPECT_EQ(world.Scan(), kExitBreak);
  EXPECT_THAT(world.Log(), Contains("1 Interrupted by SIGTERM, stopping after 1 messages"));
  EXPECT_TRUE(received(1));
  EXPECT_FALSE(received(2));
  EXPECT_FALSE(received(3));

  world.Platform().Interrupt("");
  EXPECT_EQ(world.Scan(), kExitOk);
  EXPECT_TRUE(received(2));
  EXPECT_TRUE(received(3));
  EXPECT_EQ(world.MessagesAfter(3).size(), 3u) << "one answer to each request";
}

// Between two lines of a request: what was done stays done, and the request
// is new again, so the next scan carries it out whole. Done twice, the
// connect is answered as already made and the configuration gets it once.
TEST(Interrupt, ScanStopsBetweenTheLinesOfARequestAndTheNextScanDoesItAgain) {
  test::tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(test::FileFixSections()), 0);
  world.PutRequest(1, {.Lines = {"+NEWS.B", "", "%PAUSE", "-NEWS.A"}});
  world.PutRequest(2, {.Lines = {"%HELP"}});
  // Asked before each message, then before each line but the first.
  world.Platform().Interrupt("SIGTERM", 1);
  EXPECT_EQ(world.Scan(), kExitBreak);
  EXPECT_THAT(world.Log(), Contains("1 Interrupted by SIGTERM, stopping after 1 of 3 lines of "
                                    "msg #1, which the next SCAN does again"));
  EXPECT_EQ(world.Message(1).Attr & test::kAttrReceived, 0);
  EXPECT_EQ(world.Message(2).Attr & test::kAttrReceived, 0);
  EXPECT_THAT(world.FirstLinesAfter(2), ElementsAre("NEWS.B linked."));
  EXPECT_TRUE(world.User("Harry Hub").Active);

  world.Platform().Interrupt("");
  EXPECT_EQ(world.Scan(), kExitOk);
  EXPECT_NE(world.Message(1).Attr & test::kAttrReceived, 0);
  EXPECT_THAT(world.FirstLinesAfter(3), ElementsAre("Area \"NEWS.B\" already connected.", "Paused.",
                                                    "NEWS.A unlinked.", "available commands:"));
  const std::string users = world.UserSection();
  EXPECT_EQ(users.find("Area=NEWS.B"), users.rfind("Area=NEWS.B")) << users;
  EXPECT_FALSE(world.User("Harry Hub").Active);
}

// Done again, a request that changed the password would fail on its own old
// one: it is finished first, and the scan stops before the next message.
TEST(Interrupt, ARequestThatChangedThePasswordIsFinishedBeforeTheScanStops) {
  test::tFileFixWorld world;
  auto sections = test::FileFixSections();
  sections["USER"] = test::ReplaceLine(sections["USER"], "MAY=CONNECT,",
                                       "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN,PASSWORD");
  ASSERT_EQ(world.ReadConfig(sections), 0);
  world.PutRequest(1, {.Lines = {"+NEWS.B", "%PASSWORD Sesame", "%PAUSE"}});
  world.PutRequest(2, {.Lines = {"%HELP"}});
  // The signal comes before the %PAUSE line.
  world.Platform().Interrupt("SIGHUP", 2);
  EXPECT_EQ(world.Scan(), kExitBreak);
  EXPECT_THAT(world.Log(), Contains("1 Interrupted by SIGHUP, stopping after 1 messages"));
  EXPECT_NE(world.Message(1).Attr & test::kAttrReceived, 0);
  EXPECT_EQ(world.Message(2).Attr & test::kAttrReceived, 0);
  EXPECT_EQ(world.MessagesAfter(2).size(), 3u);
  EXPECT_FALSE(world.User("Harry Hub").Active);
}

}  // namespace
}  // namespace kv
