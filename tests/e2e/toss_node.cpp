/*
 * Builds the inputs of a toss test and lists its results. TossConfig gives the node's
 * configuration, DropTic stores the text made by TicText and its file in the inbound directory,
 * and FilesIn shows what a directory holds afterwards.
 */
#include "e2e/toss_node.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "util/crc32.h"

namespace kv::test {

// Order matters to callers that edit this with ReplaceLine, which takes the first match: the
// AREA=PLAIN definition has to stay ahead of the AREA=PLAIN lines under the users.
std::string TossConfig() {
  return R"([GENERAL]
LOG=C:\FIDO\KELVANE.LOG
LogLevel=5
DispLevel=0
CREATEDIRS=Y
FLAGDIR=C:\FIDO\FLAGS
INBOUND=C:\FIDO\INBOUND
OBTYPE=BT
OUTBOUND=C:\FIDO\OUTBOUND
TICOUT=C:\FIDO\TICOUT
NETMAIL=FC:\FIDO\NETMAIL
BAD=C:\FIDO\BAD
PASSTHROUGH=C:\FIDO\PASSTHRU
MAXDUPEAGE=30
LOCALPWD=LOCAL
SYSOP=Sam Sysop
BBS=Test BBS
[ADDRESSES]
A=2:240/500
A=2:240/501
[GROUPS]
G=1,Files
[FILEAREAS]
AREA=FILES
PATH=C:\FIDO\FILES\FILES
ADDR=2:240/500
BBSAREA=bbs_files
FLAGS=CRC,DUPE
AREA=PTAREA
PATH=C:\FIDO\FILES\PT
ADDR=2:240/500
FLAGS=PT
AREA=PLAIN
PATH=C:\FIDO\FILES\PLAIN
ADDR=2:240/500
AREA=AUTOCREATE:1
PATH=C:\FIDO\FILES\AUTO
ADDR=2:240/500
FLAGS=DUPE,NEW
[USER]
USER=Harry Hub
ADDR=2:240/1
PWD=HUB
ACTIVE=Y
FLAGS=SENDTIC,AUTOCREATE
AUTOCREATE=1
RECEIVES=YES
AREA=FILES,RS
AREA=PTAREA,RS
AREA=PLAIN,RS
USER=Paula Point
ADDR=2:240/500.7
PWD=PNT
ACTIVE=Y
FLAGS=SENDTIC
MAIL=HOLD
AREA=FILES,R
AREA=PTAREA,R
AREA=PLAIN
USER=Otto Other
ADDR=2:240/2
PWD=OTTO
ACTIVE=Y
AREA=FILES
AREA=PTAREA
[MGRNAMES]
MGRNAME=FileFix
)";
}

std::string TicText(const tTicDrop& drop) {
  std::string text = "Area " + drop.Area + "\r\nFile " + drop.File + "\r\n";
  text += "Desc A test file\r\nFrom " + drop.From + "\r\n";
  if (!drop.To.empty()) text += "To " + drop.To + "\r\n";
  // The CRC is taken from Content in memory and written as eight upper-case hex digits with
  // leading zeros, so 0x1A2B gives 00001A2B.
  if (drop.WithCrc) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(kv::Crc32(drop.Content)));
    text += std::string("Crc ") + crc + "\r\n";
  }
  text += "Origin 2:240/1\r\nPath 2:240/1 1700000000 Tue Nov 14 22:13:20 2023\r\n";
  text += "Seenby 2:240/1\r\n";
  for (const std::string& line : drop.Extra) text += line + "\r\n";
  if (!drop.Pw.empty()) text += "Pw " + drop.Pw + "\r\n";
  return text;
}

void DropTic(const tScratchNode& node, const tTicDrop& drop) {
  node.Write("fido/inbound/" + drop.Name, TicText(drop));
  // With empty Content the TIC is written alone, without its file.
  if (!drop.Content.empty()) node.Write("fido/inbound/" + drop.File, drop.Content);
}

std::vector<std::string> FilesIn(const tScratchNode& node, const std::string& dir) {
  std::vector<std::string> names;
  // With an error code a missing directory gives an empty list instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(node.At(dir), ec)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kv::test
