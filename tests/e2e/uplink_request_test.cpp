// A link asks FileFix for an area the node does not carry: SCAN passes the
// request on to the uplink by netmail and remembers it; the uplink's first
// TIC for the area makes TOSS create the area, connect the link that asked
// and send it the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/scan_node.h"
#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

std::string UplinkConfig() {
  std::string text = ScanConfig();
  text = ReplaceLine(text, "PWD=OTTO", "PWD=OTTO\nGROUPS=1\nMAY=CONNECT");
  return ReplaceLine(text, "[MGRNAMES]",
                     "[UPLINKS]\nUPLINK=Harry Hub\nADDR=2:240/1\nCONFMGR=FileFix\nPWD=HubPw\n"
                     "GROUP=1\nLEVEL=0\nAREALIST=C:\\FIDO\\HUB.NA\n[MGRNAMES]");
}

TEST(UplinkRequest, TheAreaAskedForIsRequestedFromTheUplinkAndConnectedWhenItArrives) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", UplinkConfig());
  node.Write("fido/inbound/.keep", "");
  node.Write("fido/HUB.NA", "FILES      Files\r\nNEWAREA    Brand new files\r\n");
  tRequest request;
  request.From = "Otto Other";
  request.Orig = "2:240/2";
  request.Subject = "otto";
  request.Lines = {"+NEWAREA"};
  node.Write("fido/netmail/1.msg", EncodeMsg(request));
  tRunResult run = node.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  tStoredMsg toUplink = DecodeMsg(node.Read("fido/netmail/2.msg"));
  EXPECT_EQ(toUplink.To, "FileFix");
  EXPECT_EQ(toUplink.Subject, "HubPw");
  EXPECT_EQ(toUplink.DestNode, 1);
  EXPECT_THAT(toUplink.Body(), ElementsAre("+NEWAREA"));
  tStoredMsg answer = DecodeMsg(node.Read("fido/netmail/3.msg"));
  EXPECT_EQ(answer.To, "Otto Other");
  EXPECT_THAT(answer.Body(), ElementsAre("NEWAREA requested from uplink Harry Hub (2:240/1)."));
  EXPECT_FALSE(node.Exists("fido/netmail/4.msg"));
  EXPECT_THAT(node.Read("fido/uplinkrq.lst"),
              MatchesRegex("NEWAREA 2:240/1 [0-9]{4}-[0-9]{2}-[0-9]{2} 2:240/2\r\n"));

  // The uplink's first file for the area.
  DropTic(node, {.Area = "NEWAREA"});
  run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_EQ(node.Read("fido/FILES/AUTO/newarea/file.zip"), "file content\r\n");
  std::string cfg = node.Read("fido/kelvane.cfg");
  EXPECT_THAT(UserBlock(cfg, "Otto Other"), Contains("Area=NEWAREA, R"));
  EXPECT_THAT(UserBlock(cfg, "Harry Hub"), Contains("Area=NEWAREA, RS"));
  EXPECT_EQ(node.Read("fido/OUTBOUND/00f00002.flo"),
            "C:\\FIDO\\FILES\\AUTO\\newarea\\file.zip\r\n");
  EXPECT_EQ(node.Read("fido/uplinkrq.lst"), "");
  std::vector<tLogLine> log = LogLines(node.Read("fido/KELVANE.LOG"));
  EXPECT_THAT(log, Contains(tLogLine{'+', "Connected Otto Other (2:240/2) to NEWAREA"}));
}

// The sample node as a sysop starts with it: its hub's area list in place, a
// downlink's request for an area the hub lists goes to the hub, and the
// auto-create template is no area any link can see or join.
TEST(UplinkRequest, TheSampleForwardsADownlinksRequestAndHidesTheTemplate) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", SampleConfig());
  node.Write("fido/MAIL/NETMAIL/.keep", "");
  node.Write("fido/HUBAREAS.LST", "FILES.NEWS Network news\r\nRETRO.GAMES Old games\r\n");
  tRequest dieter;
  dieter.From = "Dieter Downlink";
  dieter.Orig = "2:240/520";
  dieter.Subject = "dieterpwd";
  dieter.Lines = {"+RETRO.GAMES"};
  node.Write("fido/MAIL/NETMAIL/1.msg", EncodeMsg(dieter));
  tRequest dora;
  dora.From = "Dora Downlink";
  dora.Orig = "2:240/510";
  dora.Subject = "DORASECRET";
  dora.Lines = {"%LIST", "%LINKED", "%UNLINKED", "+AUTOCREATE:1", "-AUTOCREATE:1"};
  node.Write("fido/MAIL/NETMAIL/2.msg", EncodeMsg(dora));
  tRunResult run = node.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;

  tStoredMsg toHub = DecodeMsg(node.Read("fido/MAIL/NETMAIL/3.msg"));
  EXPECT_EQ(toHub.To, "FileFix");
  EXPECT_EQ(toHub.Subject, "HUBSECRET");
  EXPECT_EQ(toHub.DestNode, 1);
  EXPECT_THAT(toHub.Body(), ElementsAre("+RETRO.GAMES"));
  EXPECT_THAT(DecodeMsg(node.Read("fido/MAIL/NETMAIL/4.msg")).Body(),
              ElementsAre("RETRO.GAMES requested from uplink Harry Hub (2:240/1)."));
  std::vector<std::string> doraAnswers;
  for (int number = 5; node.Exists("fido/MAIL/NETMAIL/" + std::to_string(number) + ".msg");
       ++number) {
    for (const std::string& line :
         DecodeMsg(node.Read("fido/MAIL/NETMAIL/" + std::to_string(number) + ".msg")).Body()) {
      doraAnswers.push_back(line);
    }
  }
  const std::string news = "FILES.NEWS                    Network news";
  const std::string nodelist = "NODELIST                      Weekly nodelist";
  const std::string linux = "LINUX.UTILS                   Linux utilities";
  const std::string uploads = "LOCAL.UPLOADS                 Uploads of this BBS";
  EXPECT_THAT(doraAnswers,
              ElementsAre("List of areas available to you:", "", "Group FidoNet file echoes", news,
                          nodelist, linux, "", "Group Local areas", uploads, "",
                          "List of connected areas:", news, nodelist, linux, "",
                          "List of disconnected areas:", uploads, "",
                          "Unknown area: \"AUTOCREATE:1\"", "Unknown area: \"AUTOCREATE:1\""));
  // Dora keeps the template's line: new areas of the hub still reach her.
  EXPECT_THAT(UserBlock(node.Read("fido/kelvane.cfg"), "Dora Downlink"),
              Contains("AREA=AUTOCREATE:1"));
}

}  // namespace
}  // namespace kv::test
