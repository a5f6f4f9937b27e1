#include "e2e/toss_node.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "util/crc32.h"

namespace kv::test {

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

std::string TicText(const tTicSpec& spec) {
  std::string text = "Area " + spec.Area + "\r\nFile " + spec.File + "\r\n";
  text += "Desc A test file\r\nFrom " + spec.From + "\r\n";
  if (!spec.To.empty()) text += "To " + spec.To + "\r\n";
  if (spec.WithCrc) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(kv::Crc32(spec.Content)));
    text += std::string("Crc ") + crc + "\r\n";
  }
  text += "Origin 2:240/1\r\nPath 2:240/1 1700000000 Tue Nov 14 22:13:20 2023\r\n";
  text += "Seenby 2:240/1\r\n";
  for (const std::string& line : spec.Extra) text += line + "\r\n";
  if (!spec.Pw.empty()) text += "Pw " + spec.Pw + "\r\n";
  return text;
}

void DropTic(const tScratchNode& node, const tTicSpec& spec) {
  node.Write("fido/inbound/" + spec.Name, TicText(spec));
  if (!spec.Content.empty()) node.Write("fido/inbound/" + spec.File, spec.Content);
}

std::vector<std::string> FilesIn(const tScratchNode& node, const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(node.At(dir), ec)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kv::test
