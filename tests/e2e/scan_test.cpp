// SCAN in a scratch node: a request in the *.MSG netmail area changes the
// link in the configuration file written back at the end, is answered by
// netmail, and is never carried out twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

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

// A request that its writer has not ended yet (no NUL after the text) is
// left alone, received mark and all, until it is ended or has not changed
// for a minute.
TEST_F(ScanTest, ARequestStillBeingWrittenIsLeftForTheNextRun) {
  std::string bytes = EncodeMsg(Request({"-PLAIN", "%PAUSE"}));
  bytes.pop_back();
  node_.Write("fido/netmail/2.msg", bytes);
  ASSERT_EQ(node_.Run({"SCAN"}).ExitCode, 0);
  EXPECT_EQ(node_.Read("fido/netmail/2.msg"), bytes);
  EXPECT_FALSE(node_.Exists("fido/netmail/3.msg"));
  EXPECT_THAT(LogLines(node_.Read("fido/KELVANE.LOG")),
              Contains(tLogLine{'+', "Msg #2 is still being written: left for the next SCAN"}));

  // Left unchanged for two minutes: its writer is gone, the text is taken.
  const std::filesystem::path path = node_.At("fido/netmail/2.msg");
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) - std::chrono::minutes(2));
  ASSERT_EQ(node_.Run({"SCAN"}).ExitCode, 0);
  EXPECT_THAT(Bodies(3, 4), ElementsAre("PLAIN unlinked.", "Paused."));
}

// A real SIGTERM while SCAN answers a flood of requests, sent once some
// answers are logged: every request is done whole or is new again, and the
// next run does the rest. Requests 2-21, each 60 lines of %HELP.
TEST_F(ScanTest, ASignalStopsTheScanBetweenLinesAndTheNextRunFinishes) {
  constexpr int kRequests = 20;
  for (int n = 2; n < 2 + kRequests; ++n) {
    node_.Write("fido/netmail/" + std::to_string(n) + ".msg",
                EncodeMsg(Request(std::vector<std::string>(60, "%HELP"))));
  }
  const std::string log = node_.At("fido/KELVANE.LOG").string();
  node_.Write("signal.sh",
              "\"$@\" & RUN=$!\n"
              "sent() { c=$(grep -c 'sent help' '" +
                  log +
                  "' 2>/dev/null); echo ${c:-0}; }\n"
                  "( n=0; while [ $n -lt 1000 ] && [ $(sent) -lt 80 ]; do sleep 0.01; n=$((n+1)); "
                  "done; kill -TERM $RUN ) >/dev/null 2>&1 &\n"
                  "wait $RUN\n");
  node_.SetLauncher("sh " + node_.At("signal.sh").string());
  tRunResult run = node_.Run({"SCAN"});
  node_.SetLauncher("");
  ASSERT_EQ(run.ExitCode, 255) << run.Console;
  EXPECT_FALSE(node_.Exists("fido/FLAGS/kelvane.bsy"));
  std::vector<tLogLine> lines = LogLines(node_.Read("fido/KELVANE.LOG"));
  EXPECT_EQ(lines.back(), (tLogLine{'+', "end, Kelvane/16 0.8beta13"}));
  int received = 0;
  for (int n = 2; n < 2 + kRequests; ++n) {
    if ((DecodeMsg(node_.Read("fido/netmail/" + std::to_string(n) + ".msg")).Attr &
         kAttrReceived) != 0) {
      ++received;
    }
  }
  EXPECT_LT(received, kRequests) << "the signal came too late to test anything";
  bool stopped = false;
  for (const tLogLine& line : lines) {
    stopped = stopped || line.Text.rfind("Interrupted by SIGTERM, stopping after ", 0) == 0;
  }
  EXPECT_TRUE(stopped);

  ASSERT_EQ(node_.Run({"SCAN"}).ExitCode, 0);
  for (int n = 2; n < 2 + kRequests; ++n) {
    tStoredMsg request = DecodeMsg(node_.Read("fido/netmail/" + std::to_string(n) + ".msg"));
    EXPECT_NE(request.Attr & kAttrReceived, 0) << n;
  }
  // Every request has its 50 answers of help (a request stopped part way
  // has some twice) and one, once, about lines 51 to 60.
  std::map<int, int> answers, told;
  for (const std::string& name : FilesIn(node_, "fido/netmail")) {
    tStoredMsg msg = DecodeMsg(node_.Read("fido/netmail/" + name));
    if (msg.To != "Harry Hub") continue;
    ++answers[msg.ReplyTo];
    if (msg.Body().front().rfind("Line 51 and the lines after it were not done", 0) == 0) {
      ++told[msg.ReplyTo];
    }
  }
  for (int n = 2; n < 2 + kRequests; ++n) {
    EXPECT_GE(answers[n], 51) << n;
    EXPECT_EQ(told[n], 1) << n;
  }
}

}  // namespace
}  // namespace kv::test
