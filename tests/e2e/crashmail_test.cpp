// FileFix against a real mail tosser: crashmail stores a link's request in
// the *.MSG netmail area, SCAN carries it out, and crashmail exports the
// responses and, at the link's side, imports them again. Skipped when
// crashmail is not installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "e2e/scan_node.h"
#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Output and exit status of a shell command.
struct tShellResult {
  int Status = -1;
  std::string Output;
};

tShellResult Shell(const std::string& cmd) {
  tShellResult result;
  FILE* pipe = popen((cmd + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.Output.append(chunk, got);
  result.Status = pclose(pipe);
  return result;
}

// A crashmail system in `dir` (below the node's root) with one *.MSG netmail
// area, for the node `aka` that exchanges netmail with `link` directly.
std::string CrashmailPrefs(const std::filesystem::path& dir, const std::filesystem::path& netmail,
                           const std::string& aka, const std::string& link) {
  auto at = [&dir](const char* name) { return "\"" + (dir / name).string() + "\""; };
  return "SYSOP \"Sam Sysop\"\nLOGFILE " + at("crashmail.log") + "\nLOGLEVEL 3\n" + "DUPEFILE " +
         at("dupes") + " 200\nDUPEMODE IGNORE\nDEFAULTZONE 2\n" + "INBOUND " + at("inb") +
         "\nOUTBOUND " + at("outb") + "\nTEMPDIR " + at("tmp") + "\nCREATEPKTDIR " + at("tmp") +
         "\nPACKETDIR " + at("outb") + "\nSTATSFILE " + at("stats") + "\nAKA " + aka + "\nNODE " +
         link + " \"\" \"\"\nROUTE \"" + link + "\" \"" + link + "\" " + aka +
         "\nNETMAIL \"NETMAIL\" " + aka + " MSG \"" + netmail.string() + "\"\nAREA \"BAD\" " + aka +
         " MSG " + at("bad") + "\n";
}

class CrashmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/crashmail") ||
        !std::filesystem::exists("/usr/bin/crashwrite")) {
      GTEST_SKIP() << "crashmail is not installed";
    }
    for (const char* dir : {"pkt", "inb", "outb", "tmp", "bad"}) {
      std::filesystem::create_directories(node_.At(std::string("hub/") + dir));
      std::filesystem::create_directories(node_.At(std::string("harry/") + dir));
    }
    std::filesystem::create_directories(node_.At("fido/netmail"));
    std::filesystem::create_directories(node_.At("harry/netmail"));
    node_.Write("fido/kelvane.cfg",
                ReplaceLine(ScanConfig(), "MAXDUPEAGE", "MAXDUPEAGE=30\nDELREQ=Y"));
    node_.Write("hub/crashmail.prefs",
                CrashmailPrefs(node_.At("hub"), node_.At("fido/netmail"), "2:240/500", "2:240/1"));
    node_.Write(
        "harry/crashmail.prefs",
        CrashmailPrefs(node_.At("harry"), node_.At("harry/netmail"), "2:240/1", "2:240/500"));
  }
  tShellResult Crashmail(const std::string& side, const std::string& args) {
    return Shell("crashmail SETTINGS '" + node_.At(side + "/crashmail.prefs").string() + "' " +
                 args);
  }
  std::vector<std::string> MsgFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : FilesIn(node_, dir)) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") names.push_back(name);
    }
    return names;
  }
  tStoredMsg Msg(const std::string& path) { return DecodeMsg(node_.Read(path)); }
  // Harry's request with this text, as his tosser would send it, stored by
  // ours as fido/netmail/2.msg.
  void TossRequest(const std::string& text) {
    node_.Write("hub/request.txt", text);
    tShellResult wrote = Shell("crashwrite DIR '" + node_.At("hub/pkt").string() +
                               "' FROMNAME 'Harry Hub' FROMADDR 2:240/1 TONAME FileFix "
                               "TOADDR 2:240/500 SUBJECT hub TEXT '" +
                               node_.At("hub/request.txt").string() + "'");
    ASSERT_EQ(wrote.Status, 0) << wrote.Output;
    tShellResult tossed =
        Crashmail("hub", "TOSSDIR '" + node_.At("hub/pkt").string() + "' NOSECURITY");
    ASSERT_EQ(tossed.Status, 0) << tossed.Output;
    ASSERT_THAT(MsgFiles("fido/netmail"), ElementsAre("2.msg")) << tossed.Output;
  }
  tScratchNode node_;
};

TEST_F(CrashmailTest, RequestTossedByCrashmailIsCarriedOutAndTheAnswersTravelBack) {
  // Harry's request, as his tosser would send it, stored by ours.
  ASSERT_NO_FATAL_FAILURE(
      TossRequest("-PLAIN\r\n%PAUSE\r\n%LINKED\r\n%PACK\r\n%QUIT\r\nHarry\r\n"));

  tRunResult scan = node_.Run({"SCAN"});
  ASSERT_EQ(scan.ExitCode, 0) << scan.Console;
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              ElementsAre("USER=Harry Hub", "ADDR=2:240/1", "PWD=HUB", "GROUPS=1",
                          "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION", "ACTIVE=No",
                          "FLAGS=SENDTIC,AUTOCREATE", "AUTOCREATE=1", "RECEIVES=YES",
                          "AREA=FILES,RS", "AREA=PTAREA,RS"));
  // DELREQ: the request is gone, the four answers wait for export.
  ASSERT_THAT(MsgFiles("fido/netmail"), ElementsAre("3.msg", "4.msg", "5.msg", "6.msg"));
  // Who changed what, at level 2.
  std::vector<tLogLine> log = LogLines(node_.Read("fido/KELVANE.LOG"));
  EXPECT_THAT(log, Contains(tLogLine{'+', "Disconnected Harry Hub (2:240/1) from PLAIN"}));
  EXPECT_THAT(log, Contains(tLogLine{'+', "Set User Harry Hub (2:240/1) to PASSIVE"}));

  tShellResult exported = Crashmail("hub", "SCAN");
  ASSERT_EQ(exported.Status, 0) << exported.Output;
  EXPECT_EQ(Msg("fido/netmail/3.msg").Attr & 0x0008, 0x0008) << exported.Output;  // now sent
  std::vector<std::string> packets = FilesIn(node_, "hub/outb");
  ASSERT_THAT(packets, ElementsAre("00f00001.out")) << exported.Output;

  // Harry's tosser imports the packet: what he reads.
  std::filesystem::copy_file(node_.At("hub/outb/00f00001.out"), node_.At("harry/pkt/00000001.pkt"));
  tShellResult imported =
      Crashmail("harry", "TOSSDIR '" + node_.At("harry/pkt").string() + "' NOSECURITY");
  ASSERT_EQ(imported.Status, 0) << imported.Output;
  std::vector<std::string> received = MsgFiles("harry/netmail");
  ASSERT_THAT(received, SizeIs(4)) << imported.Output;
  std::vector<std::vector<std::string>> bodies;
  for (const std::string& name : received) {
    tStoredMsg msg = Msg("harry/netmail/" + name);
    EXPECT_EQ(msg.From, "Kelvane");
    EXPECT_EQ(msg.To, "Harry Hub");
    EXPECT_EQ(msg.Subject, "FileFix response");
    EXPECT_EQ(msg.OrigNode, 500);
    bodies.push_back(msg.Body());
  }
  // Area lines: the tag padded to 30 columns, then the (empty) description.
  auto areaLine = [](std::string tag) { return tag.append(30 - tag.size(), ' '); };
  EXPECT_THAT(bodies, ElementsAre(ElementsAre("PLAIN unlinked."), ElementsAre("Paused."),
                                  ElementsAre("List of connected areas:", areaLine("FILES"),
                                              areaLine("PTAREA"), ""),
                                  ElementsAre("set compression: parameter needed")));
}

// %RESEND and %RESCAN: the files go into Harry's flow file with new TICs in
// TICOUT, and crashmail carries the answers to him.
TEST_F(CrashmailTest, FilesSentAgainAreInTheFlowFileAndTheAnswersTravelBack) {
  node_.Write("fido/kelvane.cfg", ReplaceLine(node_.Read("fido/kelvane.cfg"),
                                              "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION",
                                              "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,RESCAN"));
  std::filesystem::create_directories(node_.At("fido/FILES/FILES"));
  node_.Write("fido/FILES/FILES/old.zip", "old\r\n");
  node_.Write("fido/FILES/FILES/new.zip", "new\r\n");
  node_.Write("fido/FILES/FILES/files.bbs", "OLD.ZIP The old one\r\nNEW.ZIP The new one\r\n");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(node_.At("fido/FILES/FILES/old.zip"),
                                   now - std::chrono::hours(48));
  std::filesystem::last_write_time(node_.At("fido/FILES/FILES/new.zip"),
                                   now - std::chrono::hours(1));
  ASSERT_NO_FATAL_FAILURE(TossRequest("%RESEND OLD.ZIP FILES\r\n%RESCAN FILES 1\r\n"));

  tRunResult scan = node_.Run({"SCAN"});
  ASSERT_EQ(scan.ExitCode, 0) << scan.Console;
  const std::string flow = node_.Read("fido/OUTBOUND/00f00001.flo");
  const std::vector<std::string> lines = Lines(flow);
  ASSERT_THAT(lines, SizeIs(4)) << flow << node_.Read("fido/KELVANE.LOG");
  EXPECT_THAT(lines[0], testing::EndsWith("old.zip"));
  EXPECT_THAT(lines[2], testing::EndsWith("new.zip"));
  // The flow file names them as the configuration spells TICOUT.
  for (size_t i : {1u, 3u}) {
    ASSERT_THAT(lines[i], testing::StartsWith("^C:\\FIDO\\TICOUT\\")) << flow;
    EXPECT_TRUE(node_.Exists("fido/TICOUT/" + lines[i].substr(lines[i].rfind('\\') + 1)));
  }
  const std::string tic = node_.Read("fido/TICOUT/" + lines[1].substr(lines[1].rfind('\\') + 1));
  EXPECT_THAT(tic, testing::HasSubstr("File old.zip\r\nDesc The old one\r\n"));

  ASSERT_EQ(Crashmail("hub", "SCAN").Status, 0);
  std::filesystem::copy_file(node_.At("hub/outb/00f00001.out"), node_.At("harry/pkt/00000001.pkt"));
  ASSERT_EQ(
      Crashmail("harry", "TOSSDIR '" + node_.At("harry/pkt").string() + "' NOSECURITY").Status, 0);
  std::vector<std::vector<std::string>> bodies;
  for (const std::string& name : MsgFiles("harry/netmail")) {
    bodies.push_back(Msg("harry/netmail/" + name).Body());
  }
  EXPECT_THAT(bodies, ElementsAre(ElementsAre("old.zip of FILES queued again."),
                                  ElementsAre("FILES rescanned: 1 file(s) queued again.")));
}

// A flood as a link's tosser sends it: 10,000 lines of %HELP, stored by
// crashmail with the closing NUL (so SCAN takes it at once), get 50 answers
// and one about the rest, and crashmail exports all 51.
TEST_F(CrashmailTest, AFloodOfRequestLinesGetsBoundedAnswers) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "%HELP\r\n";
  ASSERT_NO_FATAL_FAILURE(TossRequest(text));
  const std::string stored = node_.Read("fido/netmail/2.msg");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.back(), '\0');

  tRunResult scan = node_.Run({"SCAN"});
  ASSERT_EQ(scan.ExitCode, 0) << scan.Console;
  // DELREQ: the request is gone once answered; the answers are 3.msg to 53.msg.
  std::vector<std::string> answers = MsgFiles("fido/netmail");
  ASSERT_THAT(answers, SizeIs(51));
  EXPECT_EQ(Msg("fido/netmail/53.msg").Body().front(),
            "Line 51 and the lines after it were not done: a request gets at most 50 answers; "
            "send them in a new request.");

  tShellResult exported = Crashmail("hub", "SCAN");
  ASSERT_EQ(exported.Status, 0) << exported.Output;
  for (const std::string& name : answers) {
    EXPECT_EQ(Msg("fido/netmail/" + name).Attr & 0x0008, 0x0008) << name;  // now sent
  }
}

// The toss announces a file to Paula by netmail in an empty netmail area;
// crashmail keeps 1.msg as its high-water mark and never exports it, so the
// announcement must be 2.msg to reach her.
TEST_F(CrashmailTest, FirstNetmailAnnouncementInAnEmptyAreaIsExported) {
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(TossConfig(), "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE"));
  node_.Write("hub/crashmail.prefs", CrashmailPrefs(node_.At("hub"), node_.At("fido/netmail"),
                                                    "2:240/500", "2:240/500.7"));
  ASSERT_THAT(MsgFiles("fido/netmail"), ::testing::IsEmpty());
  DropTic(node_, tTicDrop{});
  tRunResult toss = node_.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;
  ASSERT_THAT(MsgFiles("fido/netmail"), ElementsAre("2.msg"));
  EXPECT_EQ(Msg("fido/netmail/2.msg").To, "Paula Point");

  tShellResult exported = Crashmail("hub", "SCAN");
  ASSERT_EQ(exported.Status, 0) << exported.Output;
  EXPECT_EQ(Msg("fido/netmail/2.msg").Attr & 0x0008, 0x0008) << exported.Output;  // now sent
  // The packet for the point 2:240/500.7, in the point directory of 2:240/500.
  std::vector<std::string> packets = FilesIn(node_, "hub/outb/00f001f4.pnt");
  ASSERT_THAT(packets, ElementsAre("00000007.out")) << exported.Output;
  std::string packet = node_.Read("hub/outb/00f001f4.pnt/00000007.out");
  for (const std::string& part :
       {std::string("Paula Point") + '\0', std::string("new files arrived in Area FILES") + '\0',
        std::string("\x01TOPT 7\r"), std::string("Area: FILES\r")}) {
    EXPECT_NE(packet.find(part), std::string::npos) << ::testing::PrintToString(part);
  }
}

}  // namespace
}  // namespace kv::test
