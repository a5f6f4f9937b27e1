// TOSS announces what it received: a message per area and announce group in
// the group's *.MSG area, and a netmail to each link that asked for one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::MatchesRegex;

// A *.MSG file as a reader sees it: names, subject, attribute word, text lines.
struct tMsgFile {
  std::string From, To, Subject;
  unsigned Attr = 0;
  std::vector<std::string> Lines;
};

tMsgFile ReadMsg(const std::string& bytes) {
  auto text = [&](size_t at, size_t width) {
    std::string field = bytes.substr(at, width);
    return field.substr(0, field.find('\0'));
  };
  tMsgFile msg;
  if (bytes.size() < 190) return msg;
  msg.From = text(0, 36);
  msg.To = text(36, 36);
  msg.Subject = text(72, 72);
  msg.Attr = static_cast<unsigned char>(bytes[186]) | static_cast<unsigned char>(bytes[187]) << 8;
  std::string body = text(190, bytes.size() - 190);
  for (size_t pos = 0; pos < body.size();) {
    size_t end = body.find('\r', pos);
    if (end == std::string::npos) end = body.size();
    msg.Lines.push_back(body.substr(pos, end - pos));
    pos = end + 1;
  }
  return msg;
}

// Groups 1 (echomail, C:\FIDO\ECHO) and 2 (netmail to the sysop); FILES is
// announced in both, PLAIN in group 1; Paula wants netmail announcements.
std::string AnnounceConfig() {
  std::string cfg = TossConfig();
  cfg = ReplaceLine(cfg, "[FILEAREAS]",
                    "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=FC:\\FIDO\\ECHO\nSUBJ=New files\n"
                    "FROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                    "GROUP=2,Sysop\nAREA=FC:\\FIDO\\NETMAIL\nSUBJ=Tossed\nTYPE=NETMAIL\n"
                    "FROM=File Bot,2:240/500\nTO=Sam Sysop,2:240/500\n[FILEAREAS]");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1,2");
  cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\PLAIN", "PATH=C:\\FIDO\\FILES\\PLAIN\nANNOUNCE=1");
  return ReplaceLine(cfg, "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE");
}

class AnnounceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.Write("fido/kelvane.cfg", AnnounceConfig());
    node_.Write("fido/echo/.keep", "");
    node_.Write("fido/netmail/.keep", "");
  }
  // The messages in number order. Tossers keep 1.msg as their high-water
  // mark, so the first new message of an empty area is 2.msg.
  std::vector<tMsgFile> Messages(const std::string& dir) {
    std::vector<tMsgFile> out;
    EXPECT_FALSE(node_.Exists(dir + "/1.msg")) << dir;
    for (int n = 2; node_.Exists(dir + "/" + std::to_string(n) + ".msg"); ++n) {
      out.push_back(ReadMsg(node_.Read(dir + "/" + std::to_string(n) + ".msg")));
    }
    return out;
  }
  tScratchNode node_;
};

// "NAME.ZIP     DD.MM.YY         14b A test file" for a file of the test TICs.
std::string Entry(const std::string& name) {
  return name + std::string(13 - name.size(), ' ') +
         "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}         14b A test file";
}

// The message to `to` whose text has the line; an empty one when none has.
const tMsgFile& Find(const std::vector<tMsgFile>& msgs, const std::string& to,
                     const std::string& line) {
  static const tMsgFile kNone;
  for (const tMsgFile& msg : msgs) {
    if (msg.To == to && std::find(msg.Lines.begin(), msg.Lines.end(), line) != msg.Lines.end()) {
      return msg;
    }
  }
  ADD_FAILURE() << "no message to " << to << " with " << line;
  return kNone;
}

tTicDrop Tic(const std::string& name, const std::string& area, const std::string& file) {
  tTicDrop tic;
  tic.Name = name;
  tic.Area = area;
  tic.File = file;
  return tic;
}

TEST_F(AnnounceTest, TossAnnouncesPerAreaAndGroupAndToTheLink) {
  DropTic(node_, Tic("a.tic", "FILES", "one.zip"));
  DropTic(node_, Tic("b.tic", "PLAIN", "two.zip"));
  DropTic(node_, Tic("c.tic", "FILES", "three.zip"));
  node_.SetEnv("TZ", "EST5");  // the host's zone, five hours west of UTC all year
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(run.Console, ::testing::HasSubstr("Announcing to area \"FC:\\FIDO\\ECHO\"\n"));

  // The inbound is read in directory order, so the areas may come in either order.
  std::vector<tMsgFile> echo = Messages("fido/echo");
  ASSERT_EQ(echo.size(), 2u);
  const tMsgFile& files = Find(echo, "All", "Area: FILES");
  EXPECT_EQ(files.From, "File Bot");
  EXPECT_EQ(files.Subject, "New files");
  EXPECT_EQ(files.Attr, 0x0100u) << "local";
  ASSERT_EQ(files.Lines.size(), 12u) << ::testing::PrintToString(files.Lines);
  EXPECT_THAT(files.Lines[0], MatchesRegex("\x01MSGID: 2:240/500 [0-9a-f]{8}"));
  EXPECT_EQ(files.Lines[1], "\x01PID: Kelvane/16 0.8beta13");
  EXPECT_EQ(files.Lines[2], "\x01TZUTC: -0500");
  EXPECT_EQ(files.Lines[3], "The following files were received at Test BBS today:");
  EXPECT_EQ(files.Lines[6], std::string(79, '-'));
  EXPECT_THAT(files.Lines, Contains(MatchesRegex(Entry("one.zip"))));
  EXPECT_THAT(files.Lines, Contains(MatchesRegex(Entry("three.zip"))));
  EXPECT_EQ(files.Lines[10], "--- Kelvane/16 0.8beta13");
  EXPECT_EQ(files.Lines[11], " * Origin: Test BBS (2:240/500)");
  const tMsgFile& plain = Find(echo, "All", "Area: PLAIN");
  EXPECT_THAT(plain.Lines, Contains(MatchesRegex(Entry("two.zip"))));
  EXPECT_EQ(plain.Lines.size(), 11u);

  // The group-2 message for FILES, and Paula's netmails for FILES and PLAIN.
  std::vector<tMsgFile> net = Messages("fido/netmail");
  ASSERT_EQ(net.size(), 3u);
  const tMsgFile& sysop = Find(net, "Sam Sysop", "Area: FILES");
  EXPECT_EQ(sysop.Subject, "Tossed");
  EXPECT_EQ(sysop.Attr, 0x0101u) << "local, private";
  EXPECT_EQ(sysop.Lines.back(), "--- Kelvane/16 0.8beta13");
  for (const char* area : {"FILES", "PLAIN"}) {
    const tMsgFile& paula = Find(net, "Paula Point", std::string("Area: ") + area);
    EXPECT_EQ(paula.From, "Kelvane/16 0.8beta13");
    EXPECT_EQ(paula.Subject, std::string("new files arrived in Area ") + area);
    EXPECT_EQ(paula.Attr, 0x0101u) << "local, private";
    EXPECT_THAT(paula.Lines, Contains("\x01TOPT 7"));
    EXPECT_THAT(paula.Lines, Contains(MatchesRegex("\x01MSGID: 2:240/500 [0-9a-f]{8}")));
    EXPECT_THAT(paula.Lines, Contains("The following files were sent to you today:"));
    EXPECT_EQ(paula.Lines.back(), "--- Kelvane/16 0.8beta13");
  }
  EXPECT_THAT(Find(net, "Paula Point", "Area: FILES").Lines,
              Contains(MatchesRegex(Entry("three.zip"))));

  std::vector<tLogLine> log = LogLines(node_.Read("fido/KELVANE.LOG"));
  EXPECT_THAT(log, Contains(tLogLine{':', "Announce"}));
  EXPECT_THAT(log,
              Contains(tLogLine{'#', "sending netmail announce to \"Paula Point\" (2:240/500.7)"}));
}

// A passthrough file lies in PASSTHROUGH, not in its area's directory: its
// entry takes the date and size of that copy.
// A toss whose announcements cannot be kept for writing (kelvane.ann cannot
// be written) leaves its journal as a kill would, ends 12, and writes none;
// the next toss announces them, once.
TEST_F(AnnounceTest, AnnouncementsThatCannotBeKeptWaitInTheJournal) {
  DropTic(node_, Tic("a.tic", "FILES", "one.zip"));
  node_.Write("fido/kelvane.ann/.keep", "");  // a directory: no file can be made there
  tRunResult run = node_.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 12) << run.Console;
  EXPECT_TRUE(node_.Exists("fido/kelvane.jnl"));
  EXPECT_THAT(node_.Read("fido/KELVANE.LOG"),
              ::testing::HasSubstr("The announcements of this run are left in"));
  EXPECT_TRUE(Messages("fido/echo").empty());

  std::filesystem::remove_all(node_.At("fido/kelvane.ann"));
  run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_EQ(Messages("fido/echo").size(), 1u);
  EXPECT_FALSE(node_.Exists("fido/kelvane.jnl"));
  EXPECT_FALSE(node_.Exists("fido/kelvane.ann"));
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(Messages("fido/echo").size(), 1u) << "not twice";
}

TEST_F(AnnounceTest, APassthroughFileIsAnnouncedWithTheStampOfItsCopy) {
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(AnnounceConfig(), "FLAGS=PT", "FLAGS=PT\nANNOUNCE=1"));
  DropTic(node_, Tic("d.tic", "PTAREA", "four.zip"));
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::vector<tMsgFile> echo = Messages("fido/echo");
  const tMsgFile& pt = Find(echo, "All", "Area: PTAREA");
  EXPECT_THAT(pt.Lines, Contains(MatchesRegex(Entry("four.zip"))));
  EXPECT_THAT(pt.Lines, ::testing::Not(Contains(::testing::HasSubstr("00.00.00"))));
}

}  // namespace
}  // namespace kv::test
