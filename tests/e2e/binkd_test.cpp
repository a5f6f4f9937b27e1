// A real mailer between two Kelvane nodes: node A tosses a file received
// from its hub and forwards it to link B through its BinkleyTerm outbound;
// binkd carries file and TIC from A to B over loopback; node B tosses them
// into its own area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/binkd_peer.h"
#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

std::string NodeConfig(const tScratchNode& node, const std::string& address,
                       const std::string& users, const std::string& area) {
  std::string root = node.Root().string();
  return "[GENERAL]\r\nLOG=" + root + "/fido/kelvane.log\r\nDispLevel=0\r\nCREATEDIRS=Y\r\n"
         "FLAGDIR=" + root + "/fido/flags\r\nINBOUND=" + root + "/fido/inbound\r\n"
         "OBTYPE=BT\r\nOUTBOUND=" + root + "/fido/outbound\r\nTICOUT=" + root + "/fido/ticout\r\n"
         "NETMAIL=F" + root + "/fido/netmail\r\nBAD=" + root + "/fido/bad\r\n"
         "PASSTHROUGH=" + root + "/fido/pt\r\nMAXDUPEAGE=30\r\nLOCALPWD=LOCAL\r\n"
         "SYSOP=Sysop\r\nBBS=BBS\r\n[ADDRESSES]\r\nA=" + address + "\r\n[GROUPS]\r\nG=1,Files\r\n"
         "[FILEAREAS]\r\nAREA=FILES\r\nPATH=" + root + "/fido/files/" + area + "\r\nADDR=" +
         address + "\r\nFLAGS=CRC,DUPE\r\n[USER]\r\n" + users + "[MGRNAMES]\r\nMGRNAME=FileFix\r\n";
}

std::string BinkdConfig(const tScratchNode& node, const std::string& address, int port,
                        const std::string& peer, int peerPort) {
  std::string root = node.Root().string();
  return "sysname \"Kelvane test\"\nsysop \"Sysop\"\nlocation \"Loopback\"\n"
         "nodeinfo 115200,TCP,BINKP\naddress " + address + "@fidonet\n"
         "domain fidonet \"" + root + "/fido/outbound\" 2\n"
         "inbound \"" + root + "/fido/inbound\"\ntemp-inbound \"" + root + "/fido/binkd-tmp\"\n"
         "iport " + std::to_string(port) + "\nbindaddr 127.0.0.1\n"
         "log \"" + root + "/binkd.log\"\nloglevel 4\n"
         "node " + peer + "@fidonet 127.0.0.1:" + std::to_string(peerPort) + " -\n";
}

TEST(Binkd, FileTravelsFromNodeAToNodeB) {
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
  a.Write("fido/inbound/in0001.tic", TicText({.Name = "in0001.tic", .To = "Sam, 2:240/500"}));
  a.Write("fido/inbound/file.zip", "file content\r\n");
  b.Write("fido/inbound/.keep", "");
  b.Write("fido/binkd-tmp/.keep", "");
  a.Write("fido/binkd-tmp/.keep", "");

  tRunResult tossA = a.Run({"TOSS"});
  ASSERT_EQ(tossA.ExitCode, 0) << tossA.Console;
  ASSERT_TRUE(a.Exists("fido/outbound/00f00258.flo")) << a.Read("fido/kelvane.log");

  int portA = tBinkdPeer::FreePort();
  int portB = tBinkdPeer::FreePort();
  a.Write("binkd.cfg", BinkdConfig(a, "2:240/500", portA, "2:240/600", portB));
  b.Write("binkd.cfg", BinkdConfig(b, "2:240/600", portB, "2:240/500", portA));
  tBinkdPeer answerer;
  ASSERT_TRUE(answerer.StartAnswerer(b.At("binkd.cfg"), portB)) << b.Read("binkd.log");
  int callerRc = tBinkdPeer::Poll(a.At("binkd.cfg"), "2:240/600@fidonet");
  answerer.Stop();
  ASSERT_EQ(callerRc, 0) << a.Read("binkd.log");

  std::vector<std::string> arrived = FilesIn(b, "fido/inbound");
  ASSERT_THAT(arrived, ::testing::Contains("file.zip")) << b.Read("binkd.log");
  EXPECT_FALSE(a.Exists("fido/outbound/00f00258.flo")) << "binkd deletes the done flow file";

  tRunResult tossB = b.Run({"TOSS"});
  ASSERT_EQ(tossB.ExitCode, 0) << tossB.Console;
  EXPECT_EQ(b.Read("fido/files/b/file.zip"), "file content\r\n") << b.Read("fido/kelvane.log");
  EXPECT_THAT(b.Read("fido/files/b/files.bbs"), HasSubstr("FILE.ZIP A test file"));
  EXPECT_TRUE(FilesIn(b, "fido/bad").empty());
}

}  // namespace
}  // namespace kv::test
