// The built kelvane on Ezycom areas: SCAN answers a FileFix request in an
// Ezycom netmail area and links the answer, and TOSS posts both kinds of
// announcement into Ezycom areas that share one root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/scan_node.h"
#include "msgbase/area_messages.h"
#include "msgbase/ezycom_msg.h"
#include "platform/host_platform.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

using tEzMsg = tAreaMsg;

// Runs the built program on Ezycom areas below one root in a scratch node and reads the result
// back through the message base code. Each test edits the configuration, prepares its areas with
// Base, runs one command, and then looks at the messages through Messages and at the root's count
// file through Count. host_ serves the test's own file access, while node_ owns the directory tree
// that both sides share. Areas have to be set up before the run, and the bases used for that are
// gone by the time it starts.
class EzycomRun : public ::testing::Test {
 protected:
  EzycomRun() : host_(MakeHostPlatform()) {}
  // Area `number` of the root fido/ezy, as another program opens it.
  std::unique_ptr<tEzycomMsgBase> Base(const char* number) {
    auto base = std::make_unique<tEzycomMsgBase>(*host_);
    // The identifier is four digits followed directly by the root, so "0001" and the scratch path
    // name area 1 of that root.
    base->SetAreaPath(std::string(number) + node_.At("fido/ezy").string());
    // Messages comes back here after the run, when the area already holds messages, so it is
    // created only while it is missing.
    if (!base->AreaExists()) {
      EXPECT_EQ(base->CreateArea(0, 0), 0);
    }
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }
  std::vector<tEzMsg> Messages(const char* number) { return ReadAreaMessages(*Base(number)); }
  uint16_t Count(int area) {
    const std::string counts = node_.Read("fido/ezy/MsgCount.Bbs");
    const size_t at = size_t(area - 1) * 2;
    // Area n has the word at byte (n - 1) * 2, so area 2 needs bytes 2 and 3. A file too short for
    // it gives 0xDEAD, which cannot pass for a count of zero.
    if (counts.size() < at + 2) return 0xDEAD;
    return static_cast<uint16_t>(static_cast<uint8_t>(counts[at]) |
                                 static_cast<uint8_t>(counts[at + 1]) << 8);
  }
  std::unique_ptr<tPlatform> host_;
  tScratchNode node_;
};

TEST_F(EzycomRun, ScanAnswersARequestInAnEzycomNetmailArea) {
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(ScanConfig(), "NETMAIL=", "NETMAIL=E0001C:\\FIDO\\EZY"));
  {
    // The block ends the base's life before SCAN opens the same files.
    auto base = Base("0001");
    base->SetAreaKind(akNetmail);
    for (const char* to : {"Sysop", "FileFix"}) ASSERT_EQ(PutPlainRequest(*base, to), 0);
  }
  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tEzMsg> msgs = Messages("0001");
  ASSERT_EQ(msgs.size(), 3u) << run.Console;
  EXPECT_FALSE(msgs[0].Received) << "not for the manager";
  // Messages come in the order written: the one to Sysop, the one to FileFix, then the answer
  // appended by the run.
  const tEzMsg& request = msgs[1];
  const tEzMsg& answer = msgs[2];
  EXPECT_TRUE(request.Received);
  EXPECT_EQ(request.NextReply, answer.Number);
  EXPECT_EQ(answer.ReplyTo, request.Number);
  EXPECT_EQ(answer.To, "Harry Hub");
  EXPECT_EQ(FormatAddress(answer.Dest), "2:240/1");
  EXPECT_TRUE(answer.Local);
  EXPECT_TRUE(answer.Private);
  EXPECT_THAT(answer.Lines, Contains("PLAIN unlinked."));
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              Not(Contains(HasSubstr("PLAIN"))));
  EXPECT_EQ(Count(1), 3) << "two written here, the answer by the run";
}

TEST_F(EzycomRun, TossAnnouncesIntoEzycomAreasOfOneRoot) {
  std::string cfg = ReplaceLine(TossConfig(), "NETMAIL=", "NETMAIL=E0001C:\\FIDO\\EZY");
  // Group 1 posts into area 2 while netmail goes to area 1, so a single run writes through both
  // areas of the root.
  cfg = ReplaceLine(cfg, "[FILEAREAS]",
                    "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=E0002C:\\FIDO\\EZY\n"
                    "SUBJ=New files\nFROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                    "[FILEAREAS]");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1");
  // The flag on the user entry asks for the personal netmail, which is separate from the group's
  // announcement.
  node_.Write("fido/kelvane.cfg", ReplaceLine(cfg, "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE"));
  (void)Base("0001");
  (void)Base("0002");
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tEzMsg> echo = Messages("0002");
  ASSERT_EQ(echo.size(), 1u) << run.Console;
  EXPECT_EQ(echo[0].From, "File Bot");
  EXPECT_EQ(echo[0].To, "All");
  EXPECT_EQ(echo[0].Subject, "New files");
  EXPECT_TRUE(echo[0].Local);
  EXPECT_THAT(echo[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(echo[0].Lines, Contains(HasSubstr("one.zip")));

  std::vector<tEzMsg> net = Messages("0001");
  ASSERT_EQ(net.size(), 1u) << run.Console;
  EXPECT_EQ(net[0].To, "Paula Point");
  EXPECT_EQ(FormatAddress(net[0].Dest), "2:240/500.7");
  EXPECT_TRUE(net[0].Private);
  EXPECT_THAT(net[0].Lines, Contains("The following files were sent to you today:"));
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(Count(2), 1);
  // Both areas append to the one fast file of the root: 2 messages of 8 bytes each make 16.
  EXPECT_EQ(node_.Read("fido/ezy/MsgFast.Bbs").size(), 16u) << "one record per message";
}

}  // namespace
}  // namespace kv::test
