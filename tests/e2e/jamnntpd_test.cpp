// JAM areas end to end: the built kelvane announces into JAM areas and
// answers FileFix requests found in a JAM netmail area; and a real JAM
// program, jamnntpd (Debian's i386 build), reads what Kelvane wrote and
// writes requests that Kelvane answers. jamnntpd listens on every
// interface, so it runs with its client inside a network namespace that has
// only loopback (unshare -n, as root), bounded by timeout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/scan_node.h"
#include "msgbase/jam_msg.h"
#include "msgbase/msgbase_worlds.h"
#include "platform/host_platform.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr const char* kJamnntpd = "/usr/sbin/jamnntpd";

// The messages of the JAM base in number order.
std::vector<tModelMsg> ReadJam(tPlatform& host, const std::string& base) {
  std::vector<tModelMsg> out;
  tJamMsgBase jam(host);
  jam.SetAreaPath(base);
  if (jam.OpenArea() != 0) {
    ADD_FAILURE() << "cannot open " << base;
    return out;
  }
  for (jam.SeekFirst(1); jam.SeekFound(); jam.SeekNext()) out.push_back(ReadModel(jam, ~0u));
  (void)jam.CloseArea();
  return out;
}

void CreateJam(tPlatform& host, const std::string& base) {
  tJamMsgBase jam(host);
  jam.SetAreaPath(base);
  ASSERT_EQ(jam.CreateArea(0, 0), 0) << base;
}

tModelMsg FileFixRequest(const std::string& line) {
  tModelMsg m;
  m.Header.From = "Harry Hub";
  m.Header.To = "FileFix";
  m.Header.Subject = "HUB";
  m.Header.Orig = ParseAddress("2:240/1");
  m.Header.Dest = ParseAddress("2:240/500");
  m.Header.Attrs = maPrivate;
  m.Lines = {line};
  return m;
}

// Announce group 1 into a JAM echomail area, group 2 and Paula's
// announcements into the JAM netmail area.
std::string JamAnnounceConfig() {
  std::string cfg = ReplaceLine(TossConfig(), "NETMAIL=", "NETMAIL=JC:\\FIDO\\JAM\\NETMAIL");
  cfg = ReplaceLine(cfg, "[FILEAREAS]",
                    "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=JC:\\FIDO\\JAM\\ECHO\nSUBJ=New files\n"
                    "FROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                    "GROUP=2,Sysop\nAREA=JC:\\FIDO\\JAM\\NETMAIL\nSUBJ=Tossed\nTYPE=NETMAIL\n"
                    "FROM=File Bot,2:240/500\nTO=Sam Sysop,2:240/500\n[FILEAREAS]");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1,2");
  return ReplaceLine(cfg, "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE");
}

std::string JamScanConfig() {
  return ReplaceLine(ScanConfig(), "NETMAIL=", "NETMAIL=JC:\\FIDO\\JAM\\NETMAIL");
}

class JamAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(node_.At("fido/jam"));
    CreateJam(*host_, Base("netmail"));
  }
  std::string Base(const std::string& name) { return node_.At("fido/jam/" + name).string(); }

  std::unique_ptr<tPlatform> host_ = MakeHostPlatform();
  tScratchNode node_;
};

TEST_F(JamAreaTest, ScanAnswersRequestsInAJamNetmailAreaOnce) {
  node_.Write("fido/kelvane.cfg", JamScanConfig());
  {
    tJamMsgBase jam(*host_);
    jam.SetAreaPath(Base("netmail"));
    ASSERT_EQ(jam.OpenArea(), 0);
    jam.SetAreaKind(akNetmail);
    ASSERT_EQ(WriteModel(jam, FileFixRequest("-PLAIN")), 0);
  }
  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::vector<tModelMsg> msgs = ReadJam(*host_, Base("netmail"));
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(msgs[0].Header.Attrs & maReceived) << "the request is marked";
  const tModelMsg& answer = msgs[1];
  EXPECT_EQ(answer.Header.To, "Harry Hub");
  EXPECT_EQ(FormatAddress(answer.Header.Dest), "2:240/1");
  EXPECT_EQ(FormatAddress(answer.Header.Orig), "2:240/500");
  EXPECT_EQ(answer.Header.ReplyTo, 1);
  EXPECT_THAT(answer.MsgId, MatchesRegex("\x01MSGID: 2:240/500 [0-9a-f]{8}"));
  EXPECT_THAT(answer.Lines, Contains("PLAIN unlinked."));
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              ::testing::Not(Contains("AREA=PLAIN,RS")));

  ASSERT_EQ(node_.Run({"SCAN"}).ExitCode, 0);
  EXPECT_EQ(ReadJam(*host_, Base("netmail")).size(), 2u) << "a request is answered once";
}

TEST_F(JamAreaTest, TossAnnouncesIntoJamAreas) {
  CreateJam(*host_, Base("echo"));
  node_.Write("fido/kelvane.cfg", JamAnnounceConfig());
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tModelMsg> echo = ReadJam(*host_, Base("echo"));
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].Header.From, "File Bot");
  EXPECT_EQ(echo[0].Header.To, "All");
  EXPECT_EQ(echo[0].Header.Subject, "New files");
  EXPECT_EQ(FormatAddress(echo[0].Header.Orig), "2:240/500");
  EXPECT_THAT(echo[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(echo[0].Lines, Contains(" * Origin: Test BBS (2:240/500)"));

  std::vector<tModelMsg> net = ReadJam(*host_, Base("netmail"));
  ASSERT_EQ(net.size(), 2u) << "the sysop's group and Paula's announcement";
  for (const tModelMsg& m : net) {
    EXPECT_EQ(m.Header.Attrs & (maLocal | maPrivate), maLocal | maPrivate);
    EXPECT_THAT(m.Lines, Contains("Area: FILES"));
  }
  EXPECT_EQ(FormatAddress(net[1].Header.Dest), "2:240/500.7");
}

// The announce area cannot be made (its path runs through a file): the
// announcement is kept and the run ends with 12. Once the sysop names an
// area that can be made, the next run makes the base and writes it, once.
TEST_F(JamAreaTest, AnAnnouncementThatCannotBeWrittenIsKeptAndWrittenOnceLater) {
  const std::string broken = ReplaceLine(JamAnnounceConfig(), "AREA=JC:\\FIDO\\JAM\\ECHO",
                                         "AREA=JC:\\FIDO\\kelvane.cfg\\ECHO");
  node_.Write("fido/kelvane.cfg", broken);
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 12) << run.Console;
  EXPECT_TRUE(node_.Exists("fido/kelvane.ann")) << "in HOMEDIR, here the working directory";
  std::vector<tLogLine> log = LogLines(node_.Read("fido/KELVANE.LOG"));
  EXPECT_THAT(log, Contains(tLogLine{'!',
                                     "Kept for the next run: the announcement of 1 new "
                                     "file(s) of FILES in \"JC:\\FIDO\\kelvane.cfg\\ECHO\" "
                                     "(the area cannot be opened or made: Error 3), in "
                                     "\"kelvane.ann\""}));
  EXPECT_EQ(ReadJam(*host_, Base("netmail")).size(), 2u) << "the other announcements are written";

  node_.Write("fido/kelvane.cfg", JamAnnounceConfig());
  run = node_.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_FALSE(node_.Exists("fido/kelvane.ann"));
  std::vector<tModelMsg> echo = ReadJam(*host_, Base("ECHO"));
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_THAT(echo[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(echo[0].Lines, Contains(HasSubstr("one.zip")));
  log = LogLines(node_.Read("fido/KELVANE.LOG"));
  EXPECT_THAT(log, Contains(tLogLine{'+', "Created message area \"JC:\\FIDO\\JAM\\ECHO\""}));

  run = node_.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_EQ(ReadJam(*host_, Base("ECHO")).size(), 1u) << "written once";
  EXPECT_EQ(ReadJam(*host_, Base("netmail")).size(), 2u) << "written once";
}

// --- jamnntpd.

bool PeerAvailable() {
  return geteuid() == 0 && access(kJamnntpd, X_OK) == 0 && access("/usr/bin/unshare", X_OK) == 0 &&
         std::system("timeout 10 unshare -n -p --fork true >/dev/null 2>&1") == 0 &&
         std::system("python3 -c 'import nntplib' >/dev/null 2>&1") == 0;
}

// An NNTP client: "read GROUP" prints each article of the group as its
// head and body; "post GROUP FILE" posts the article in the file.
constexpr const char* kClient = R"(import sys, time, warnings
warnings.simplefilter("ignore")
import nntplib
for attempt in range(100):
    try:
        s = nntplib.NNTP("127.0.0.1", int(sys.argv[1]), readermode=True, timeout=20)
        break
    except OSError:
        time.sleep(0.1)
s.login(sys.argv[2], sys.argv[3], usenetrc=False)
if sys.argv[4] == "read":
    resp, count, first, last, name = s.group(sys.argv[5])
    for n in range(first, last + 1):
        try:
            resp, info = s.article(n)
        except nntplib.NNTPTemporaryError:
            continue
        print("=== %d" % n)
        for line in info.lines:
            print(line.decode("latin-1"))
else:
    s.group(sys.argv[5])
    with open(sys.argv[6], "rb") as f:
        s.post(f)
s.quit()
)";

// jamnntpd is ended by its process id. If the run hangs, timeout kills the
// namespace's first process, and with it every process of the namespace.
constexpr const char* kRunScript = R"(ip link set lo up || exit 1
/usr/sbin/jamnntpd -p 5119 -g groups -a allow -u users -l log -noecholog >daemon.out 2>&1 &
daemon=$!
python3 client.py 5119 harry hub "$@" >out 2>err
rc=$?
kill $daemon
exit $rc
)";

class JamnntpdTest : public JamAreaTest {
 protected:
  void SetUp() override {
    if (!PeerAvailable()) GTEST_SKIP() << "needs root, unshare, python3 and jamnntpd:i386";
    JamAreaTest::SetUp();
    node_.Write("nntp/groups", "!NETMAIL A 2:240/1 " + Base("netmail") + "\n");
    node_.Write("nntp/allow", "127.0.0.1 - -\n");
    node_.Write("nntp/users", "harry hub A A \"Harry Hub\"\n");
    node_.Write("nntp/client.py", kClient);
    node_.Write("nntp/run.sh", kRunScript);
  }
  // Runs jamnntpd and one client call in network and process namespaces of
  // their own; the client's output.
  std::string Nntp(const std::string& args) {
    const std::string cmd = "cd '" + node_.At("nntp").string() +
                            "' && timeout -s KILL 60 unshare -n -p --fork --kill-child sh run.sh " +
                            args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << node_.Read("nntp/err") << node_.Read("nntp/log");
    return node_.Read("nntp/out");
  }
};

TEST_F(JamnntpdTest, ReadsWhatKelvaneWrites) {
  tModelMsg m = FileFixRequest("first line of the text");
  m.Header.From = "Sam Sysop";
  m.Header.To = "Harry Hub";
  m.Header.Subject = "Your areas";
  m.Header.Orig = ParseAddress("2:240/500");
  m.Header.Dest = ParseAddress("2:240/1.3");
  m.Header.Date = "03-05-21";
  m.Header.Time = "14:07";
  m.MsgId = "\x01MSGID: 2:240/500 0badcafe";
  m.Lines.push_back("second line");
  {
    tJamMsgBase jam(*host_);
    jam.SetAreaPath(Base("netmail"));
    ASSERT_EQ(jam.OpenArea(), 0);
    jam.SetAreaKind(akNetmail);
    ASSERT_EQ(WriteModel(jam, m), 0);
  }
  const std::string article = Nntp("read NETMAIL");
  EXPECT_THAT(article, HasSubstr("\nX-JAM-From: Sam Sysop <2:240/500>\n"));
  EXPECT_THAT(article, HasSubstr("\nX-JAM-To: Harry Hub <2:240/1.3>\n"));
  EXPECT_THAT(article, HasSubstr("\nSubject: Your areas\n"));
  EXPECT_THAT(article, HasSubstr("\nDate: Fri, 5 Mar 2021 14:07:00"));
  EXPECT_THAT(article, HasSubstr("\nX-JAM-MSGID: 2:240/500 0badcafe\n"));
  EXPECT_THAT(article, HasSubstr("\n\nfirst line of the text\nsecond line\n"));
  EXPECT_THAT(article, ::testing::Not(HasSubstr("\x01"))) << "control lines are subfields";
}

// A base that Kelvane made from nothing, directory and all, for its first
// announcement is one that jamnntpd reads.
TEST_F(JamnntpdTest, ReadsAnAnnouncementInABaseKelvaneMade) {
  node_.Write("fido/kelvane.cfg", ReplaceLine(JamAnnounceConfig(), "AREA=JC:\\FIDO\\JAM\\ECHO",
                                              "AREA=JC:\\FIDO\\JAM\\NEW\\ECHO"));
  tTicDrop tic;
  tic.File = "one.zip";
  DropTic(node_, tic);
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  ASSERT_TRUE(node_.Exists("fido/jam/NEW/ECHO.jhr")) << run.Console;
  node_.Write("nntp/groups", "ECHO A 2:240/500 " + Base("NEW/ECHO") + "\n");
  const std::string article = Nntp("read ECHO");
  EXPECT_THAT(article, HasSubstr("\nX-JAM-From: File Bot <2:240/500>\n"));
  EXPECT_THAT(article, HasSubstr("\nSubject: New files\n"));
  EXPECT_THAT(article, HasSubstr("\nArea: FILES\n"));
  EXPECT_THAT(article, HasSubstr("one.zip"));
}

// Harry's newsreader posts a FileFix request into the netmail area, SCAN
// answers it, and the answer reaches Harry through jamnntpd.
TEST_F(JamnntpdTest, RequestPostedThroughItIsAnsweredBySCAN) {
  node_.Write("fido/kelvane.cfg", JamScanConfig());
  node_.Write("nntp/request.txt",
              "From: Harry Hub <harry@example.org>\r\nNewsgroups: NETMAIL\r\n"
              "Subject: HUB\r\n\r\nTo: FileFix, 2:240/500\r\n-PLAIN\r\n%PAUSE\r\n");
  (void)Nntp("post NETMAIL request.txt");
  std::vector<tModelMsg> posted = ReadJam(*host_, Base("netmail"));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].Header.To, "FileFix");
  EXPECT_EQ(FormatAddress(posted[0].Header.Dest), "2:240/500");

  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              ::testing::Not(Contains("AREA=PLAIN,RS")));

  const std::string articles = Nntp("read NETMAIL");
  const size_t answer = articles.find("=== 2\n");
  ASSERT_NE(answer, std::string::npos) << articles;
  const std::string reply = articles.substr(answer);
  EXPECT_THAT(reply, HasSubstr("\nX-JAM-To: Harry Hub <2:240/1>\n"));
  EXPECT_THAT(reply, HasSubstr("\nX-JAM-From: Kelvane <2:240/500>\n"));
  EXPECT_THAT(reply, HasSubstr("\nReferences: <1$NETMAIL@JamNNTPd>\n")) << "linked to the request";
  EXPECT_THAT(reply, HasSubstr("\nPLAIN unlinked.\n"));
  // Both answers name the request's MSGID, and carry the program and the zone.
  const std::string requestId = posted[0].MsgId.substr(posted[0].MsgId.find(' ') + 1);
  ASSERT_FALSE(requestId.empty()) << "jamnntpd gives its posts a MSGID";
  for (const char* n : {"=== 2\n", "=== 3\n"}) {
    const size_t at = articles.find(n);
    ASSERT_NE(at, std::string::npos) << n << articles;
    const std::string one = articles.substr(at, articles.find("=== ", at + 4) - at);
    EXPECT_THAT(one, HasSubstr("\nX-JAM-REPLYID: " + requestId + "\n")) << n;
    EXPECT_THAT(one, HasSubstr("\nX-JAM-PID: Kelvane/16 0.8beta13\n")) << n;
    EXPECT_THAT(one, MatchesRegex("(.|\n)*\nX-JAM-TZUTCINFO: -?[0-9]{4}\n(.|\n)*")) << n;
  }
  // The JAM reply chain: the request names the first answer, that one the second.
  tJamMsgBase jam(*host_);
  jam.SetAreaPath(Base("netmail"));
  ASSERT_EQ(jam.OpenArea(), 0);
  std::vector<int32_t> links;
  for (int32_t n = 1; n <= 3; ++n) {
    jam.SeekFirst(n);
    jam.ReadHeader();
    links.push_back(n == 1 ? jam.GetNextReply() : jam.GetNextSibling());
  }
  (void)jam.CloseArea();
  EXPECT_THAT(links, ::testing::ElementsAre(2, 3, 0));
}

}  // namespace
}  // namespace kv::test
