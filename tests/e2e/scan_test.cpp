// SCAN in a scratch node: a request in the *.MSG netmail area changes the
// link in the configuration file written back at the end, is answered by
// netmail, and is never carried out twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/scan_node.h"
#include "filefix/filefix_world.h"
#include "util/strings.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.Write("fido/kelvane.cfg", ScanConfig());
    node_.Write("fido/netmail/1.msg", EncodeMsg(Request({"%HELP"}, "Sysop")));
  }
  static tRequest Request(std::vector<std::string> lines, const std::string& to = "FileFix") {
    tRequest request;
    request.From = "Harry Hub";
    request.To = to;
    request.Subject = "hub";
    request.Lines = std::move(lines);
    return request;
  }
  std::vector<std::string> Bodies(int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) {
      std::vector<std::string> body =
          DecodeMsg(node_.Read("fido/netmail/" + std::to_string(n) + ".msg")).Body();
      out.push_back(body.empty() ? "<none>" : body.front());
    }
    return out;
  }
  tScratchNode node_;
};

TEST_F(ScanTest, RequestChangesTheWrittenBackConfigurationOnceAndIsAnswered) {
  node_.Write("fido/netmail/2.msg", EncodeMsg(Request({"-PLAIN", "%PAUSE", "%PACK ON"})));
  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"),
              ElementsAre("USER=Harry Hub", "ADDR=2:240/1", "PWD=HUB", "GROUPS=1",
                          "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION", "ACTIVE=No",
                          "FLAGS=SENDTIC,AUTOCREATE", "AUTOCREATE=1", "RECEIVES=YES",
                          "AREA=FILES,RS", "AREA=PTAREA,RS", "PackFiles=Yes", "PackTICs=Yes"));
  EXPECT_THAT(Bodies(3, 6),
              ElementsAre("PLAIN unlinked.", "Paused.", "PackFiles: On", "PackTICs: On"));
  EXPECT_FALSE(node_.Exists("fido/netmail/7.msg"));
  // Four answers from the run's block of 32 serials, reserved with one write.
  EXPECT_EQ(node_.Read("fido/msgid.dat"), "33\r\n");
  EXPECT_FALSE(node_.Exists("fido/FLAGS/kelvane.bsy"));
  // Not for the manager: untouched.
  EXPECT_EQ(DecodeMsg(node_.Read("fido/netmail/1.msg")).Attr, 0);

  // The next run reads the changed configuration and passes over the request
  // it has already carried out.
  node_.Write("fido/netmail/7.msg", EncodeMsg(Request({"+PLAIN", "%RESUME"})));
  run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(Bodies(8, 9), ElementsAre("PLAIN linked.", "Resumed."));
  EXPECT_FALSE(node_.Exists("fido/netmail/10.msg"));
  std::vector<std::string> block = UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub");
  ASSERT_GE(block.size(), 3u);
  EXPECT_EQ(block[2], "Area=PLAIN");
  EXPECT_THAT(block, Contains("ACTIVE=Yes"));
  // The next run's serials begin behind the first run's block.
  EXPECT_THAT(DecodeMsg(node_.Read("fido/netmail/8.msg")).Lines,
              Contains("\x01MSGID: 2:240/500 00000021"));
  EXPECT_EQ(node_.Read("fido/msgid.dat"), "65\r\n");
}

TEST_F(ScanTest, DelReqRemovesTheRequestAfterItsAnswers) {
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(ScanConfig(), "MAXDUPEAGE", "MAXDUPEAGE=30\nDELREQ=Y"));
  node_.Write("fido/netmail/2.msg", EncodeMsg(Request({"%QUERY"})));
  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_FALSE(node_.Exists("fido/netmail/2.msg"));
  EXPECT_THAT(Bodies(3, 3), ElementsAre("List of connected areas:"));
  EXPECT_EQ(DecodeMsg(node_.Read("fido/netmail/3.msg")).ReplyTo, 2);
}

// A link with the PASSWORD permission changes its password by FileFix: the
// configuration keeps the new one, the next request needs it, and neither
// the log nor the answer shows it.
TEST_F(ScanTest, APasswordChangeTakesEffectAndIsNeverShown) {
  node_.Write(
      "fido/kelvane.cfg",
      ReplaceLine(ScanConfig(), "MAY=", "MAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION,PASSWORD"));
  node_.Write("fido/netmail/2.msg", EncodeMsg(Request({"%PASSWORD Sesame42"})));
  ASSERT_EQ(node_.Run({"SCAN"}).ExitCode, 0);
  EXPECT_THAT(Bodies(3, 3), ElementsAre("Password changed."));
  EXPECT_THAT(UserBlock(node_.Read("fido/kelvane.cfg"), "Harry Hub"), Contains("PWD=SESAME42"));

  // The old password is wrong now; the new one is taken, in any case.
  node_.Write("fido/netmail/4.msg", EncodeMsg(Request({"%QUERY"})));
  tRequest withNew = Request({"%QUERY"});
  withNew.Subject = "sesame42";
  node_.Write("fido/netmail/5.msg", EncodeMsg(withNew));
  ASSERT_EQ(node_.Run({"SCAN"}).ExitCode, 0);
  EXPECT_THAT(Bodies(6, 7), ElementsAre("Wrong password:\"HUB\"", "List of connected areas:"));

  const std::string log = node_.Read("fido/KELVANE.LOG");
  EXPECT_EQ(UpperCase(log).find("SESAME42"), std::string::npos) << log;
  for (int n = 3; n <= 7; ++n) {
    for (const std::string& line :
         DecodeMsg(node_.Read("fido/netmail/" + std::to_string(n) + ".msg")).Body()) {
      EXPECT_EQ(UpperCase(line).find("SESAME42"), std::string::npos) << n << ": " << line;
    }
  }
}

}  // namespace
}  // namespace kv::test
