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

}  // namespace
}  // namespace kv::test
