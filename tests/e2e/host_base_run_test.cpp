// The built kelvane on the message bases other programs share with it
// (Squish, Hudson, Ezycom), each as another program finds it afterwards:
// SCAN answers a FileFix request in the netmail area and links the answer,
// and TOSS announces into an echo area, by a netmail group and to the link
// by netmail. A format joins with a world record below.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/scan_node.h"
#include "msgbase/area_messages.h"
#include "msgbase/ezycom_msg.h"
#include "msgbase/hudson_msg.h"
#include "msgbase/squish_msg.h"
#include "platform/host_platform.h"
#include "util/files.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

enum tRunArea : uint8_t { raNetmail, raEcho };

// The little-endian word at `at`, 0xDEAD past the end.
uint32_t LeAt(const std::string& bytes, size_t at, size_t width) {
  if (bytes.size() < at + width) return 0xDEAD;
  uint32_t v = 0;
  for (size_t i = width; i-- > 0;) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A file below the node root as the host finds it, whatever case the run
// gave the names it made; empty when it is not there.
std::string HostRead(const tScratchNode& node, const std::string& relative) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  std::string bytes;
  if (ReadWholeFile(*host, node.At(relative).string(), bytes) != 0) bytes.clear();
  return bytes;
}

// Each world: the two areas as the configuration names them and as another
// program opens them, the message count that program reads from the files,
// and the index bytes of both areas (kIndexRecord per message).
struct tSquishRun {
  using tBase = tSquishMsgBase;
  static constexpr const char* kName = "Squish";
  static constexpr const char* kSpecs[] = {"SC:\\FIDO\\SQ\\NETMAIL", "SC:\\FIDO\\SQ\\ECHO"};
  static constexpr const char* kFiles[] = {"fido/sq/netmail", "fido/sq/echo"};
  static constexpr bool kRunMakesAreas = false;
  static constexpr bool kOneNumbering = false;  // each area numbers its own
  static constexpr size_t kIndexRecord = 12;
  static std::string Path(const tScratchNode& node, tRunArea area) {
    return node.At(kFiles[area]).string();
  }
  static uint32_t Count(const tScratchNode& node, tRunArea area) {
    return LeAt(HostRead(node, std::string(kFiles[area]) + ".sqd"), 4, 4);  // the base header's
  }
  static std::string IndexBytes(const tScratchNode& node) {
    std::string bytes;
    for (const char* area : kFiles) bytes += HostRead(node, std::string(area) + ".sqi");
    return bytes;
  }
};

// Boards 1 and 2 of one base in fido/hudson; the run makes the base.
struct tHudsonRun {
  using tBase = tHudsonMsgBase;
  static constexpr const char* kName = "Hudson";
  static constexpr const char* kSpecs[] = {"H001C:\\FIDO\\HUDSON", "H002C:\\FIDO\\HUDSON"};
  static constexpr bool kRunMakesAreas = true;
  static constexpr bool kOneNumbering = true;  // numbers run through the whole base
  static constexpr size_t kIndexRecord = 3;
  static std::string Path(const tScratchNode& node, tRunArea area) {
    return (area == raNetmail ? "001" : "002") + node.At("fido/hudson").string();
  }
  static uint32_t Count(const tScratchNode& node, tRunArea area) {
    return LeAt(HostRead(node, "fido/hudson/MSGINFO.BBS"), 6 + 2 * size_t{area}, 2);  // the board's
  }
  static std::string IndexBytes(const tScratchNode& node) {
    return HostRead(node, "fido/hudson/MSGIDX.BBS");
  }
};

// Areas 1 and 2 of the root fido/ezy.
struct tEzycomRun {
  using tBase = tEzycomMsgBase;
  static constexpr const char* kName = "Ezycom";
  static constexpr const char* kSpecs[] = {"E0001C:\\FIDO\\EZY", "E0002C:\\FIDO\\EZY"};
  static constexpr bool kRunMakesAreas = false;
  static constexpr bool kOneNumbering = false;
  static constexpr size_t kIndexRecord = 8;
  static std::string Path(const tScratchNode& node, tRunArea area) {
    return (area == raNetmail ? "0001" : "0002") + node.At("fido/ezy").string();
  }
  static uint32_t Count(const tScratchNode& node, tRunArea area) {
    return LeAt(HostRead(node, "fido/ezy/MsgCount.Bbs"), 2 * size_t{area}, 2);  // the area's
  }
  static std::string IndexBytes(const tScratchNode& node) {
    return HostRead(node, "fido/ezy/MsgFast.Bbs");
  }
};

template <class W>
class HostBaseRun : public ::testing::Test {
 protected:
  HostBaseRun() : host_(MakeHostPlatform()) {}

  // The one place these tests reach the message base itself: the base at
  // `path` as another program opens it, made when missing unless its
  // opening makes it.
  std::unique_ptr<typename W::tBase> OpenBase(const std::string& path, tAreaKind kind) {
    auto base = std::make_unique<typename W::tBase>(*host_);
    base->SetAreaPath(path);
    if constexpr (W::kRunMakesAreas) {
      EXPECT_EQ(base->Directory(), path.substr(3) + "/") << "the scratch directory is too long";
    } else if (!base->AreaExists()) {
      EXPECT_EQ(base->CreateArea(0, 0), 0);
    }
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(kind);
    return base;
  }
  std::unique_ptr<typename W::tBase> Open(tRunArea area) {
    return OpenBase(W::Path(node_, area), akNetmail);
  }
  std::vector<tAreaMsg> Messages(tRunArea area) { return ReadAreaMessages(*Open(area)); }
  // The areas a run expects to find, for the formats whose run does not make them.
  void Prepare() {
    if constexpr (!W::kRunMakesAreas) {
      for (tRunArea area : {raNetmail, raEcho}) (void)Open(area);
    }
  }
  void ExpectIndexRecords(size_t messages) {
    EXPECT_EQ(W::IndexBytes(node_).size(), W::kIndexRecord * messages) << "one per message";
  }
  // The toss configuration with an echo announcement group (1) in the echo
  // area, announcing the area FILES.
  static std::string EchoAnnounceConfig(const std::string& more = "", const char* groups = "1") {
    std::string cfg =
        ReplaceLine(TossConfig(), "[FILEAREAS]",
                    std::string("[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=") + W::kSpecs[raEcho] +
                        "\nSUBJ=New files\nFROM=File Bot,2:240/500\n"
                        "TO=All,2:240/0\n" +
                        more + "[FILEAREAS]");
    return ReplaceLine(cfg, "BBSAREA=bbs_files",
                       std::string("BBSAREA=bbs_files\nANNOUNCE=") + groups);
  }
  tRunResult TossOneFile() {
    tTicDrop tic;
    tic.File = "one.zip";
    DropTic(node_, tic);
    return node_.Run({"TOSS"});
  }
  // Tosses one file announced in the echo area and by netmail, as the
  // configuration says; both areas read back, the echo one and the counts
  // checked.
  void TossAnnouncingTwice(const std::string& cfg, std::vector<tAreaMsg>& echo,
                           std::vector<tAreaMsg>& net) {
    node_.Write("fido/kelvane.cfg", cfg);
    Prepare();
    tRunResult run = TossOneFile();
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    echo = Messages(raEcho);
    ASSERT_EQ(echo.size(), 1u) << run.Console;
    ExpectEchoAnnouncement(echo);
    net = Messages(raNetmail);
    ASSERT_EQ(net.size(), 1u) << run.Console;
    EXPECT_EQ(W::Count(node_, raEcho), 1u);
    EXPECT_EQ(W::Count(node_, raNetmail), 1u);
    ExpectIndexRecords(2);
  }
  static void ExpectEchoAnnouncement(const std::vector<tAreaMsg>& echo) {
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].From, "File Bot");
    EXPECT_EQ(echo[0].To, "All");
    EXPECT_EQ(echo[0].Subject, "New files");
    EXPECT_TRUE(echo[0].Local);
    EXPECT_THAT(echo[0].Lines, Contains("Area: FILES"));
    EXPECT_THAT(echo[0].Lines, Contains(HasSubstr("one.zip")));
  }

  std::unique_ptr<tPlatform> host_;
  tScratchNode node_;
};

using tRunWorlds = ::testing::Types<tSquishRun, tHudsonRun, tEzycomRun>;

class tRunWorldNames {
 public:
  template <class W>
  static std::string GetName(int) {
    return W::kName;
  }
};

TYPED_TEST_SUITE(HostBaseRun, tRunWorlds, tRunWorldNames);

TYPED_TEST(HostBaseRun, ScanAnswersARequestInTheNetmailArea) {
  this->node_.Write("fido/kelvane.cfg",
                    ReplaceLine(ScanConfig(), "NETMAIL=",
                                std::string("NETMAIL=") + TypeParam::kSpecs[raNetmail]));
  {
    auto base = this->Open(raNetmail);
    for (const char* to : {"Sysop", "FileFix"}) ASSERT_EQ(PutPlainRequest(*base, to), 0);
  }
  tRunResult run = this->node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tAreaMsg> msgs = this->Messages(raNetmail);
  ASSERT_EQ(msgs.size(), 3u) << run.Console;
  EXPECT_FALSE(msgs[0].Received) << "not for the manager";
  const tAreaMsg& request = msgs[1];
  const tAreaMsg& answer = msgs[2];
  EXPECT_TRUE(request.Received);
  EXPECT_EQ(request.NextReply, answer.Number);
  EXPECT_EQ(answer.ReplyTo, request.Number);
  EXPECT_EQ(answer.To, "Harry Hub");
  EXPECT_EQ(FormatAddress(answer.Dest), "2:240/1");
  EXPECT_TRUE(answer.Local);
  EXPECT_TRUE(answer.Private);
  EXPECT_THAT(answer.Lines, Contains("PLAIN unlinked."));
  EXPECT_THAT(UserBlock(this->node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              Not(Contains(HasSubstr("PLAIN"))));
  EXPECT_EQ(TypeParam::Count(this->node_, raNetmail), 3u)
      << "two written here, the answer by the run";
  this->ExpectIndexRecords(3);
}

TYPED_TEST(HostBaseRun, TossAnnouncesIntoAnEchoArea) {
  this->node_.Write("fido/kelvane.cfg", this->EchoAnnounceConfig());
  this->Prepare();
  tRunResult run = this->TossOneFile();
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  std::vector<tAreaMsg> echo = this->Messages(raEcho);
  ASSERT_EQ(echo.size(), 1u) << run.Console;
  this->ExpectEchoAnnouncement(echo);
  EXPECT_EQ(TypeParam::Count(this->node_, raEcho), 1u);
  this->ExpectIndexRecords(1);
}

// A second group announces by netmail to the sysop's point (which travels
// in the text where a header has no place for it).
TYPED_TEST(HostBaseRun, TossAnnouncesInAnEchoAreaAndByNetmail) {
  std::vector<tAreaMsg> echo, net;
  ASSERT_NO_FATAL_FAILURE(this->TossAnnouncingTwice(
      this->EchoAnnounceConfig(std::string("GROUP=2,Sysop\nAREA=") + TypeParam::kSpecs[raNetmail] +
                                   "\nSUBJ=Tossed\nTYPE=NETMAIL\n"
                                   "FROM=File Bot,2:240/500\n"
                                   "TO=Sam Sysop,2:240/500.7\n",
                               "1,2"),
      echo, net));
  EXPECT_EQ(net[0].To, "Sam Sysop");
  EXPECT_EQ(FormatAddress(net[0].Dest), "2:240/500.7");
  EXPECT_TRUE(net[0].Private);
  EXPECT_THAT(net[0].Lines, Contains(HasSubstr("one.zip")));
  if constexpr (TypeParam::kOneNumbering) {
    EXPECT_GT(net[0].Number, echo[0].Number) << "numbers run through the whole base";
  }
}

// The link's own announcement (NMANNOUNCE) goes into the netmail area.
TYPED_TEST(HostBaseRun, TossAnnouncesToTheLinkByNetmail) {
  std::string cfg = ReplaceLine(this->EchoAnnounceConfig(),
                                "NETMAIL=", std::string("NETMAIL=") + TypeParam::kSpecs[raNetmail]);
  std::vector<tAreaMsg> echo, net;
  ASSERT_NO_FATAL_FAILURE(this->TossAnnouncingTwice(
      ReplaceLine(cfg, "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE"), echo, net));
  EXPECT_EQ(net[0].To, "Paula Point");
  EXPECT_EQ(FormatAddress(net[0].Dest), "2:240/500.7");
  EXPECT_TRUE(net[0].Private);
  EXPECT_THAT(net[0].Lines, Contains("The following files were sent to you today:"));
}

using SquishRun = HostBaseRun<tSquishRun>;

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
  tRunResult run = TossOneFile();
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(node_.Read("fido/KELVANE.LOG"),
              HasSubstr("Created message area \"SC:\\FIDO\\SQ\\NEW\\ECHO\""));

  const std::string sqd = node_.Read("fido/SQ/NEW/ECHO.sqd");
  ASSERT_GE(sqd.size(), 256u);
  auto u16 = [&](size_t at) { return LeAt(sqd, at, 2); };
  auto u32 = [&](size_t at) { return LeAt(sqd, at, 4); };
  EXPECT_EQ(u16(0), 256u) << "header length";
  EXPECT_EQ(u32(4), 1u) << "messages";
  EXPECT_EQ(u32(20), 2u) << "next message id after the first";
  EXPECT_THAT(sqd.substr(24, 80), HasSubstr("ECHO")) << "base name";
  EXPECT_EQ(u32(104), 256u) << "first frame after the header";
  EXPECT_EQ(u32(120), sqd.size()) << "end frame: the file's end";
  EXPECT_EQ(u16(130), 28u) << "frame header size";
  EXPECT_EQ(node_.Read("fido/SQ/NEW/ECHO.sqi").size(), 12u) << "one index record";

  std::vector<tAreaMsg> msgs =
      ReadAreaMessages(*OpenBase(node_.At("fido/SQ/NEW/ECHO").string(), akNetmail));
  ASSERT_EQ(msgs.size(), 1u) << run.Console;
  EXPECT_THAT(msgs[0].Lines, Contains("Area: FILES"));
  EXPECT_THAT(msgs[0].Lines, Contains(HasSubstr("one.zip")));
}

}  // namespace
}  // namespace kv::test
