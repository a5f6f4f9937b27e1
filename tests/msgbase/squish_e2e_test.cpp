// The built kelvane on Squish areas: SCAN answers a FileFix request in a
// Squish netmail area and links the answer, and TOSS announces into a Squish
// echo area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/scan_node.h"
#include "msgbase/area_messages.h"
#include "msgbase/squish_msg.h"
#include "platform/host_platform.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

using tSqMsg = tAreaMsg;

// Pairs a scratch node, in which the built program runs, with a host platform through which the
// test opens the same files directly. A test prepares config and bases, runs the program once,
// then reads the results back from disk.
class SquishRun : public ::testing::Test {
 protected:
  SquishRun() : host_(MakeHostPlatform()) {}
  // The base below the node root, as another program opens it.
  std::unique_ptr<tSquishMsgBase> Base(const std::string& relative) {
    auto base = std::make_unique<tSquishMsgBase>(*host_);
    base->SetAreaPath(node_.At(relative).string());
    // A missing base is created here, so a wrong path shows up as an empty message list, not as a
    // failed open; the size checks in the tests catch that.
    if (!base->AreaExists()) {
      EXPECT_EQ(base->CreateArea(0, 0), 0);
    }
    // EXPECT, because gtest's ASSERT returns without a value and cannot stand in a function that
    // returns the base.
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }
  std::vector<tSqMsg> Messages(const std::string& relative) {
    // The temporary base lives until the full expression ends, so it outlasts the read, and the
    // vector outlives it.
    return ReadAreaMessages(*Base(relative));
  }
  std::unique_ptr<tPlatform> host_;
  tScratchNode node_;
};

TEST_F(SquishRun, ScanAnswersARequestInASquishNetmailArea) {
  // The leading S selects a Squish base; the rest is the DOS path of fido/sq/netmail below the
  // node root.
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(ScanConfig(), "NETMAIL=", "NETMAIL=SC:\\FIDO\\SQ\\NETMAIL"));
  {
    // The inner scope destroys this base object before the program runs on the same files.
    auto base = Base("fido/sq/netmail");
    for (const char* to : {"Sysop", "FileFix"}) ASSERT_EQ(PutPlainRequest(*base, to), 0);
  }
  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tSqMsg> msgs = Messages("fido/sq/netmail");
  // Two requests written plus one answer; the order of writing gives the indexes below, so a
  // different count must stop the test.
  ASSERT_EQ(msgs.size(), 3u) << run.Console;
  EXPECT_FALSE(msgs[0].Received) << "not for the manager";
  const tSqMsg& request = msgs[1];
  const tSqMsg& answer = msgs[2];
  EXPECT_TRUE(request.Received);
  // The links are compared by message number, not by position in the vector.
  EXPECT_EQ(request.NextReply, answer.Number);
  EXPECT_EQ(answer.ReplyTo, request.Number);
  EXPECT_EQ(answer.To, "Harry Hub");
  EXPECT_EQ(FormatAddress(answer.Dest), "2:240/1");
  EXPECT_TRUE(answer.Local);
  EXPECT_TRUE(answer.Private);
  EXPECT_THAT(answer.Lines, Contains("PLAIN unlinked."));
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              Not(Contains(HasSubstr("PLAIN"))));
}

TEST_F(SquishRun, TossAnnouncesIntoASquishEchoArea) {
  // The replacement ends with [FILEAREAS] again, so that section keeps its header and the new
  // group lands before it. ANNOUNCE=1 below refers to GROUP=1.
  std::string cfg = ReplaceLine(TossConfig(), "[FILEAREAS]",
                                "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=SC:\\FIDO\\SQ\\ECHO\n"
                                "SUBJ=New files\nFROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                "[FILEAREAS]");
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1"));
  (void)Base("fido/sq/echo");
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  // The base was created empty before the run, so the single message is the announcement.
  std::vector<tSqMsg> msgs = Messages("fido/sq/echo");
  ASSERT_EQ(msgs.size(), 1u) << run.Console;
  EXPECT_EQ(msgs[0].From, "File Bot");
  EXPECT_EQ(msgs[0].To, "All");
  EXPECT_EQ(msgs[0].Subject, "New files");
  EXPECT_TRUE(msgs[0].Local);
  EXPECT_THAT(msgs[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(msgs[0].Lines, Contains(HasSubstr("one.zip")));
}

// The announce area's base and its directory do not exist: the
// announcement makes both, with the base header another Squish program reads
// (header length, first free id, end of file, frame header size, base name).
TEST_F(SquishRun, TossMakesAMissingSquishBaseAndAnnouncesIntoIt) {
  std::string cfg = ReplaceLine(TossConfig(), "[FILEAREAS]",
                                "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=SC:\\FIDO\\SQ\\NEW\\ECHO\n"
                                "SUBJ=New files\nFROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                "[FILEAREAS]");
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1"));
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(node_.Read("fido/KELVANE.LOG"),
              HasSubstr("Created message area \"SC:\\FIDO\\SQ\\NEW\\ECHO\""));

  // The bytes are read before Messages opens the base, so they are as the program left them. The
  // new parts of the path have the config's upper case, while fido existed already.
  const std::string sqd = node_.Read("fido/SQ/NEW/ECHO.sqd");
  ASSERT_GE(sqd.size(), 256u);
  // Through unsigned char, since a signed char of 0xFF would widen to 0xFFFFFFFF.
  auto byte = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(sqd[at])); };
  // Low byte first: 00 01 gives 0 | 1 << 8 = 256.
  auto u16 = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(0), 256u) << "header length";
  EXPECT_EQ(u32(4), 1u) << "messages";
  EXPECT_EQ(u32(20), 2u) << "next message id after the first";
  EXPECT_THAT(sqd.substr(24, 80), HasSubstr("ECHO")) << "base name";
  EXPECT_EQ(u32(104), 256u) << "first frame after the header";
  // A single message reuses no free frame, so its frame ends exactly where the file does.
  EXPECT_EQ(u32(120), sqd.size()) << "end frame: the file's end";
  EXPECT_EQ(u16(130), 28u) << "frame header size";
  EXPECT_EQ(node_.Read("fido/SQ/NEW/ECHO.sqi").size(), 12u) << "one index record";

  std::vector<tSqMsg> msgs = Messages("fido/SQ/NEW/ECHO");
  ASSERT_EQ(msgs.size(), 1u) << run.Console;
  EXPECT_THAT(msgs[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(msgs[0].Lines, Contains(HasSubstr("one.zip")));
}

}  // namespace
}  // namespace kv::test
