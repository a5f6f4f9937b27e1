// What a toss costs the kernel, counted with strace: the system calls per TIC
// of a node with one area and one downlink stay within a fixed budget, and
// none of them grows with the inbound or the area (no lookups of names that
// do not exist, no listings read again per TIC).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>

#include "e2e/scratch_node.h"
#include "e2e/toss_node.h"

namespace kv::test {
namespace {

constexpr const char* kConfig = R"([GENERAL]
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
[GROUPS]
G=1,Files
[FILEAREAS]
AREA=FILES
PATH=C:\FIDO\FILES\FILES
ADDR=2:240/500
FLAGS=CRC,DUPE
[USER]
USER=Harry Hub
ADDR=2:240/1
PWD=HUB
ACTIVE=Y
FLAGS=SENDTIC
AREA=FILES,RS
USER=Dora Down
ADDR=2:240/10
PWD=DOWN
ACTIVE=Y
FLAGS=SENDTIC
AREA=FILES
[MGRNAMES]
MGRNAME=FileFix
)";

struct tCounts {
  int64_t Total = -1;  // -1: strace could not count
  std::map<std::string, std::pair<int64_t, int64_t>> Calls;  // name -> calls, errors
};

// The table of `strace -c`: "% time seconds usecs/call calls [errors] syscall".
tCounts ReadCounts(const std::string& table) {
  tCounts counts;
  std::istringstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.size() < 5 || words[0].find('.') == std::string::npos) continue;
    const bool withErrors = words.size() == 6;
    const int64_t calls = std::stoll(words[3]);
    const int64_t errors = withErrors ? std::stoll(words[4]) : 0;
    if (words.back() == "total") {
      counts.Total = calls;
    } else {
      counts.Calls[words.back()] = {calls, errors};
    }
  }
  return counts;
}

tCounts TossCounted(int tics) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", kConfig);
  for (int i = 0; i < tics; ++i) {
    tTicDrop drop;
    char name[16];
    std::snprintf(name, sizeof name, "f%07d", i);
    drop.Name = std::string(name) + ".tic";
    drop.File = std::string(name) + ".zip";
    drop.Content = "content of " + drop.File + "\r\n";
    DropTic(node, drop);
    // Mailers often store names in lower case while TICs give upper case.
    if (i % 2 == 1) {
      std::string upper = drop.File;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      drop.File = upper;
      std::filesystem::rename(node.At("fido/inbound/" + drop.Name), node.At("fido/inbound/x.tic"));
      node.Write("fido/inbound/" + drop.Name, TicText(drop));
      std::filesystem::remove(node.At("fido/inbound/x.tic"));
    }
  }
  const std::string table = (node.Root() / "strace.txt").string();
  node.SetLauncher("strace -f -c -o " + table);
  const tRunResult run = node.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_TRUE(FilesIn(node, "fido/inbound").empty());
  return ReadCounts(node.Read("strace.txt"));
}

int64_t Failed(const tCounts& counts, std::initializer_list<const char*> names) {
  int64_t failed = 0;
  for (const char* name : names) {
    if (auto it = counts.Calls.find(name); it != counts.Calls.end()) failed += it->second.second;
  }
  return failed;
}

int64_t CallsOf(const tCounts& counts, const char* name) {
  auto it = counts.Calls.find(name);
  return it == counts.Calls.end() ? 0 : it->second.first;
}

TEST(SyscallBudget, ATicCostsAtMost25SystemCallsAndNoneGrowsWithADirectory) {
#ifdef KV_INSTRUMENTED
  GTEST_SKIP() << "the sanitizers' runtime makes calls of its own";
#endif
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const tCounts idle = TossCounted(0);
  if (idle.Total < 0) GTEST_SKIP() << "strace cannot trace here";
  constexpr int kTics = 400;
  const tCounts busy = TossCounted(kTics);
  ASSERT_GT(busy.Total, 0);

  const double perTic = static_cast<double>(busy.Total - idle.Total) / kTics;
  EXPECT_LE(perTic, 25.0);
  // Names that do not exist are answered from the kept listings; the
  // listings are read once, not per TIC. (The first TIC makes the area's,
  // the TIC and the outbound directories, which asks a few times.)
  const auto stats = {"stat", "lstat", "newfstatat", "statx", "access"};
  EXPECT_LE(Failed(busy, stats) - Failed(idle, stats), 20);
  EXPECT_LE(CallsOf(busy, "getdents64") - CallsOf(idle, "getdents64"), 40);
  // The dupe base and the journal stay open; flow lines go in one write.
  EXPECT_LE(CallsOf(busy, "lseek") - CallsOf(idle, "lseek"), 10);
}

}  // namespace
}  // namespace kv::test
