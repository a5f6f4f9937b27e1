// A long file name between two Kelvane nodes through a real binkd: node A
// gets a file from its hub under an 8.3 name with the long name in Lfile,
// stores it under the long name, and forwards it to B with the long name in
// File and Lfile; binkd carries the name (blanks and all) over loopback, and
// node B stores the file under the same long name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/binkd_peer.h"
#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kLongName = "My Long File Name 2026.zip";

std::string NodeConfig(const tScratchNode& node, const std::string& address,
                       const std::string& users, const std::string& area) {
  std::string root = node.Root().string();
  return "[GENERAL]\r\nLOG=" + root +
         "/fido/kelvane.log\r\nDispLevel=0\r\nLogLevel=4\r\n"
         "CREATEDIRS=Y\r\nFLAGDIR=" +
         root + "/fido/flags\r\nINBOUND=" + root +
         "/fido/inbound\r\nOBTYPE=BT\r\nOUTBOUND=" + root + "/fido/outbound\r\nTICOUT=" + root +
         "/fido/ticout\r\nNETMAIL=F" + root + "/fido/netmail\r\nBAD=" + root +
         "/fido/bad\r\n"
         "PASSTHROUGH=" +
         root +
         "/fido/pt\r\nMAXDUPEAGE=30\r\nLOCALPWD=LOCAL\r\n"
         "LONGNAMELST=" +
         root +
         "/fido/longname.lst\r\n"
         "SYSOP=Sysop\r\nBBS=BBS\r\n[ADDRESSES]\r\nA=" +
         address +
         "\r\n[GROUPS]\r\nG=1,Files\r\n"
         "[FILEAREAS]\r\nAREA=FILES\r\nPATH=" +
         root + "/fido/files/" + area + "\r\nADDR=" + address + "\r\nFLAGS=CRC,DUPE\r\n[USER]\r\n" +
         users + "[MGRNAMES]\r\nMGRNAME=FileFix\r\n";
}

std::string BinkdConfig(const tScratchNode& node, const std::string& address, int port,
                        const std::string& peer, int peerPort) {
  std::string root = node.Root().string();
  return "sysname \"Kelvane test\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
         "nodeinfo 115200,TCP,BINKP\naddress " +
         address +
         "@fidonet\n"
         "domain fidonet \"" +
         root +
         "/fido/outbound\" 2\n"
         "inbound \"" +
         root + "/fido/inbound\"\ntemp-inbound \"" + root +
         "/fido/binkd-tmp\"\n"
         "iport " +
         std::to_string(port) + "\nlisten 127.0.0.1:" + std::to_string(port) +
         "\n"
         "log \"" +
         root +
         "/binkd.log\"\nloglevel 4\n"
         "node " +
         peer + "@fidonet 127.0.0.1:" + std::to_string(peerPort) + " -\n";
}

TEST(BinkdLongName, ArrivesUnderItsFullNameInBothAreas) {
  if (tBinkdPeer::Program().empty()) GTEST_SKIP() << "binkd is not installed";
  tScratchNode a;
  tScratchNode b;
  a.Write("fido/kelvane.cfg",
          NodeConfig(a, "2:240/500",
                     "USER=Harry Hub\r\nADDR=2:240/1\r\nPWD=HUB\r\nAREA=FILES,RS\r\n"
                     "USER=Bert B\r\nADDR=2:240/600\r\nPWD=BPWD\r\nACTIVE=Y\r\nFLAGS=SENDTIC\r\n"
                     "AREA=FILES\r\n",
                     "a"));
  b.Write("fido/kelvane.cfg",
          NodeConfig(b, "2:240/600",
                     "USER=Alice A\r\nADDR=2:240/500\r\nPWD=BPWD\r\nAREA=FILES,RS\r\n", "b"));
  for (const tScratchNode* node : {&a, &b}) {
    node->Write("fido/inbound/.keep", "");
    node->Write("fido/binkd-tmp/.keep", "");
  }
  // The hub's mailer delivered the file under its 8.3 name.
  a.Write("fido/inbound/in0001.tic", TicText({.Name = "in0001.tic",
                                              .File = "MYLONG~1.ZIP",
                                              .To = "Sam, 2:240/500",
                                              .Extra = {std::string("Lfile ") + kLongName}}));
  a.Write("fido/inbound/MYLONG~1.ZIP", "file content\r\n");

  tRunResult tossA = a.Run({"TOSS"});
  ASSERT_EQ(tossA.ExitCode, 0) << tossA.Console;
  EXPECT_EQ(a.Read(std::string("fido/files/a/") + kLongName), "file content\r\n")
      << a.Read("fido/kelvane.log");
  EXPECT_THAT(a.Read("fido/files/a/files.bbs"),
              HasSubstr(std::string("\"") + kLongName + "\" A test file\r\n"));
  EXPECT_THAT(a.Read("fido/longname.lst"), HasSubstr(std::string(",mylong~1.zip,") + kLongName));
  ASSERT_TRUE(a.Exists("fido/outbound/00f00258.flo")) << a.Read("fido/kelvane.log");
  EXPECT_THAT(a.Read("fido/outbound/00f00258.flo"), HasSubstr(kLongName));

  int portA = tBinkdPeer::FreePort();
  int portB = tBinkdPeer::FreePort();
  a.Write("binkd.cfg", BinkdConfig(a, "2:240/500", portA, "2:240/600", portB));
  b.Write("binkd.cfg", BinkdConfig(b, "2:240/600", portB, "2:240/500", portA));
  {
    tBinkdPeer answerer;
    ASSERT_TRUE(answerer.StartAnswerer(b.At("binkd.cfg"), portB)) << b.Read("binkd.log");
    ASSERT_EQ(tBinkdPeer::Poll(a.At("binkd.cfg"), "2:240/600@fidonet"), 0) << a.Read("binkd.log");
  }
  // binkd sends the blank as \x20 on the wire and stores the name as it was.
  ASSERT_THAT(FilesIn(b, "fido/inbound"), ::testing::Contains(kLongName)) << b.Read("binkd.log");
  EXPECT_THAT(a.Read("binkd.log"), HasSubstr("My\\x20Long\\x20File"));

  tRunResult tossB = b.Run({"TOSS"});
  ASSERT_EQ(tossB.ExitCode, 0) << tossB.Console;
  EXPECT_EQ(b.Read(std::string("fido/files/b/") + kLongName), "file content\r\n")
      << b.Read("fido/kelvane.log");
  EXPECT_THAT(b.Read("fido/files/b/files.bbs"),
              HasSubstr(std::string("\"") + kLongName + "\" A test file\r\n"));
  EXPECT_TRUE(FilesIn(b, "fido/bad").empty()) << b.Read("fido/kelvane.log");
  EXPECT_TRUE(FilesIn(b, "fido/inbound").empty() ||
              FilesIn(b, "fido/inbound") == std::vector<std::string>{".keep"});
}

}  // namespace
}  // namespace kv::test
