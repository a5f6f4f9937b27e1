// What a toss costs the kernel, counted with strace: the system calls per TIC
// of a node with one area and one downlink stay within a fixed budget, and
// none of them grows with the inbound or the area (no lookups of names that
// do not exist, no listings read again per TIC). And where DISKSYNC syncs, in
// the order of the calls the kernel saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  int64_t Total = -1;                                        // -1: strace could not count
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

// A node of kConfig, with `general` added to [GENERAL], and `tics` TICs.
void MakeNode(tScratchNode& node, int tics, const std::string& general = {}) {
  std::string config = kConfig;
  if (!general.empty()) config.insert(config.find("[ADDRESSES]"), general + "\n");
  node.Write("fido/kelvane.cfg", config);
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
}

tCounts TossCounted(int tics) {
  tScratchNode node;
  MakeNode(node, tics);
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

// One traced call: its name and the path it names first, in lower case (a
// descriptor's path as strace -y shows it).
struct tTraced {
  std::string Call;
  std::string Path;
};

// The lines of `strace -y -o`: "pid call(args) = result".
std::vector<tTraced> ReadTrace(const std::string& text) {
  std::vector<tTraced> calls;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t open = line.find('(');
    const size_t name = line.find_last_of(' ', open);
    if (open == std::string::npos || name == std::string::npos) continue;
    tTraced call{line.substr(name + 1, open - name - 1), {}};
    const size_t from = line.find_first_of("\"<", open);
    const size_t to = from == std::string::npos ? from : line.find_first_of("\">", from + 1);
    if (to != std::string::npos) call.Path = line.substr(from + 1, to - from - 1);
    for (char& c : call.Path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    calls.push_back(call);
  }
  return calls;
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The file systems a run changed are synced once a run has ended, and at
// TIC also before a TIC's file leaves the inbound (its journal record) and
// before the TIC goes (everything done for it); NONE syncs nothing of this.
TEST(DiskSync, EachLevelSyncsWhereItPromises) {
#ifdef KV_INSTRUMENTED
  GTEST_SKIP() << "the sanitizers' runtime makes calls of its own";
#endif
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  constexpr int kTics = 4;
  const struct {
    std::string Setting;
    bool Syncs;
    bool PerTic;
  } levels[] = {
      {"", true, false},
      {"DISKSYNC=Run", true, false},
      {"DISKSYNC=None", false, false},
      {"DISKSYNC=tic", true, true},
  };
  for (const auto& level : levels) {
    SCOPED_TRACE(level.Setting.empty() ? "the default" : level.Setting);
    tScratchNode node;
    MakeNode(node, kTics, level.Setting);
    const std::string trace = (node.Root() / "trace.txt").string();
    node.SetLauncher(
        "strace -f -y -e trace=syncfs,fsync,fdatasync,rename,renameat,renameat2,"
        "unlink,unlinkat -o " +
        trace);
    const tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << run.Console;
    ASSERT_TRUE(FilesIn(node, "fido/inbound").empty());
    const std::vector<tTraced> calls = ReadTrace(node.Read("trace.txt"));
    if (calls.empty()) GTEST_SKIP() << "strace cannot trace here";

    auto last = [&](auto&& pick) {
      for (size_t i = calls.size(); i-- > 0;) {
        if (pick(calls[i])) return static_cast<int64_t>(i);
      }
      return int64_t{-1};
    };
    auto isSyncfs = [](const tTraced& c) { return c.Call == "syncfs"; };
    auto isJournalSync = [](const tTraced& c) {
      return c.Call.find("sync") != std::string::npos && EndsWith(c.Path, "/kelvane.jnl");
    };
    auto isTicDelete = [](const tTraced& c) {
      return c.Call.starts_with("unlink") && c.Path.find("/inbound/") != std::string::npos &&
             EndsWith(c.Path, ".tic");
    };
    auto isFileMove = [](const tTraced& c) {
      return c.Call.starts_with("rename") && c.Path.find("/inbound/") != std::string::npos &&
             !EndsWith(c.Path, ".tic");
    };
    const auto syncs = std::count_if(calls.begin(), calls.end(), isSyncfs);
    const auto journalSyncs = std::count_if(calls.begin(), calls.end(), isJournalSync);
    ASSERT_EQ(std::count_if(calls.begin(), calls.end(), isTicDelete), kTics);
    ASSERT_EQ(std::count_if(calls.begin(), calls.end(), isFileMove), kTics);
    if (!level.Syncs) {
      EXPECT_EQ(syncs, 0);
      EXPECT_EQ(journalSyncs, 0);
      continue;
    }
    // The last change of the run, the semaphore's removal, is synced too.
    const int64_t bsyGone = last([](const tTraced& c) {
      return c.Call.starts_with("unlink") && EndsWith(c.Path, "/kelvane.bsy");
    });
    ASSERT_GE(bsyGone, 0);
    EXPECT_GT(last(isSyncfs), bsyGone);
    // Before the journal goes, what the TICs' work left is on the disk.
    const int64_t journalGone = last([](const tTraced& c) {
      return c.Call.starts_with("unlink") && EndsWith(c.Path, "kelvane.jnl");
    });
    ASSERT_GT(journalGone, last(isTicDelete));
    EXPECT_TRUE(
        std::any_of(calls.begin() + last(isTicDelete), calls.begin() + journalGone, isSyncfs));
    if (!level.PerTic) {
      // Nothing per TIC: the syncs do not grow with the inbound.
      EXPECT_LE(syncs, 3);
      EXPECT_EQ(journalSyncs, 0);
      continue;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
      // Right before: nothing else of this kind comes between.
      if (isTicDelete(calls[i])) {
        EXPECT_TRUE(i > 0 && isSyncfs(calls[i - 1])) << "before " << calls[i].Path;
      }
      if (isFileMove(calls[i])) {
        EXPECT_TRUE(i > 0 && (isSyncfs(calls[i - 1]) || isJournalSync(calls[i - 1])))
            << "before " << calls[i].Path;
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
