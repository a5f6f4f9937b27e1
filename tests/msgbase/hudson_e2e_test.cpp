// The built kelvane on Hudson boards: SCAN answers a FileFix request on the
// netmail board and links the answer, and TOSS announces on an echo board
// and by netmail, all in one base that the boards share.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/scan_node.h"
#include "msgbase/area_messages.h"
#include "msgbase/hudson_msg.h"
#include "platform/host_platform.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

using tHudMsg = tAreaMsg;

// Runs the real program in a scratch directory and looks at the Hudson base it leaves behind. Each
// test writes a configuration, prepares the input as messages or a TIC file, runs one command, and
// then opens the boards with tHudsonMsgBase as a separate program would. Boards 1 and 2 lie in one
// directory, so they share files and numbers but have their own message counts.
class HudsonRun : public ::testing::Test {
 protected:
  HudsonRun() : host_(MakeHostPlatform()) {}
  // A board of the base in fido/hudson, as another program opens it.
  std::unique_ptr<tHudsonMsgBase> Board(int board) {
    auto base = std::make_unique<tHudsonMsgBase>(*host_);
    char number[4];
    std::snprintf(number, sizeof number, "%03d", board);
    const std::string dir = node_.At("fido/hudson").string();
    base->SetAreaPath(number + dir);
    EXPECT_EQ(base->Directory(), dir + "/") << "the scratch directory is too long";
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(akNetmail);
    return base;
  }
  std::vector<tHudMsg> Messages(int board) { return ReadAreaMessages(*Board(board)); }
  std::unique_ptr<tPlatform> host_;
  tScratchNode node_;
};

TEST_F(HudsonRun, ScanAnswersARequestOnTheNetmailBoard) {
  // The area is given as H, a three-digit board number and a DOS path, and C:\FIDO\HUDSON is the
  // directory fido/hudson of the scratch node.
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(ScanConfig(), "NETMAIL=", "NETMAIL=H001C:\\FIDO\\HUDSON"));
  {
    // The base lives only in this block, so it is closed before the program opens the same files.
    auto base = Board(1);
    for (const char* to : {"Sysop", "FileFix"}) ASSERT_EQ(PutPlainRequest(*base, to), 0);
  }
  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tHudMsg> msgs = Messages(1);
  // Two requests went in and one answer came out: the one to Sysop stays unanswered and unmarked.
  ASSERT_EQ(msgs.size(), 3u) << run.Console;
  EXPECT_FALSE(msgs[0].Received) << "not for the manager";
  const tHudMsg& request = msgs[1];
  const tHudMsg& answer = msgs[2];
  EXPECT_TRUE(request.Received);
  // The links must agree in both directions, which takes an update of the request after the answer
  // has its number.
  EXPECT_EQ(request.NextReply, answer.Number);
  EXPECT_EQ(answer.ReplyTo, request.Number);
  EXPECT_EQ(answer.To, "Harry Hub");
  EXPECT_EQ(FormatAddress(answer.Dest), "2:240/1");
  EXPECT_TRUE(answer.Local);
  EXPECT_TRUE(answer.Private);
  EXPECT_THAT(answer.Lines, Contains("PLAIN unlinked."));
  // The answer only claims the change; the configuration on disk must show it too.
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              Not(Contains(HasSubstr("PLAIN"))));
  EXPECT_EQ(Board(1)->GetMessageCount(), 3);
}

TEST_F(HudsonRun, TossAnnouncesOnAnEchoBoardAndByNetmail) {
  // Group 1 announces on echo board 2 and group 2 by netmail on board 1.
  std::string cfg = ReplaceLine(TossConfig(), "[FILEAREAS]",
                                "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=H002C:\\FIDO\\HUDSON\n"
                                "SUBJ=New files\nFROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                "GROUP=2,Sysop\nAREA=H001C:\\FIDO\\HUDSON\nSUBJ=Tossed\n"
                                "TYPE=NETMAIL\nFROM=File Bot,2:240/500\n"
                                "TO=Sam Sysop,2:240/500.7\n[FILEAREAS]");
  // ANNOUNCE ties the file area to both groups, so a single file produces one message on each
  // board.
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1,2"));
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tHudMsg> echo = Messages(2);
  ASSERT_EQ(echo.size(), 1u) << run.Console;
  EXPECT_EQ(echo[0].From, "File Bot");
  EXPECT_EQ(echo[0].To, "All");
  EXPECT_EQ(echo[0].Subject, "New files");
  EXPECT_TRUE(echo[0].Local);
  EXPECT_THAT(echo[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(echo[0].Lines, Contains(HasSubstr("one.zip")));

  std::vector<tHudMsg> net = Messages(1);
  ASSERT_EQ(net.size(), 1u) << run.Console;
  EXPECT_EQ(net[0].To, "Sam Sysop");
  EXPECT_EQ(FormatAddress(net[0].Dest), "2:240/500.7") << "the point travels in the text";
  EXPECT_TRUE(net[0].Private);
  EXPECT_THAT(net[0].Lines, Contains(HasSubstr("one.zip")));
  // Group 1 comes first, so the echo message has the lower number.
  EXPECT_GT(net[0].Number, echo[0].Number) << "numbers run through the whole base";
  EXPECT_EQ(Board(2)->GetMessageCount(), 1);
  EXPECT_EQ(Board(1)->GetMessageCount(), 1);
}

}  // namespace
}  // namespace kv::test
