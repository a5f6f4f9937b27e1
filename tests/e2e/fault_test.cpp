// Failing system calls: a toss whose Nth call of one kind fails (a full disk,
// an unreadable sector, a changed permission), followed by one clean toss,
// must leave the node exactly as an undisturbed toss does, or leave the TIC
// in the inbound for a person, with a level-1 line and an exit code that
// says so. Every call of every kind on the node's files fails in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "e2e/node_snapshot.h"
#include "e2e/toss_node.h"
#include "msgbase/area_messages.h"
#include "msgbase/concrete_base.h"
#include "msgbase/open_area.h"
#include "outbound/arc_list.h"
#include "platform/host_platform.h"
#include "tic/dupe_base.h"
#include "util/strings.h"

namespace kv::test {
namespace {

#ifdef KV_FAULT_SHIM
constexpr const char* kShim = KV_FAULT_SHIM;
#else
constexpr const char* kShim = nullptr;
#endif

// The kinds of calls the shim makes fail. Each must leave no violation.
struct tFaultKind {
  const char* Kind;  // as the shim takes it in KV_FAULT_KIND
  const char* What;
};

constexpr tFaultKind kKinds[] = {
    {"write", "write ENOSPC"}, {"open", "open EACCES"},        {"rename", "rename EIO"},
    {"unlink", "unlink EIO"},  {"fsync", "fsync EIO"},         {"read", "read EIO"},
    {"close", "close EIO"},    {"chmod", "chmod/chown EPERM"}, {"lseek", "lseek EIO"},
};

// A node the faults are tried on: what it holds before the toss, and its
// message bases other than the *.MSG echo area, compared as the files they
// announce.
struct tFaultNode {
  std::function<void(tScratchNode&)> Prepare;
  std::vector<tBaseOfNode> Bases;
};

std::string AnnounceGroup(int number, const std::string& name, const std::string& area) {
  return "GROUP=" + std::to_string(number) + "," + name + "\nAREA=" + area +
         "\nSUBJ=New files\nFROM=File Bot,2:240/500\nTO=All,2:240/0\n";
}

// Harry sends two files into FILES (CRC and dupe checks, announced into a
// *.MSG area) and one into the passthrough area; Paula gets TICs through
// the outbound, Otto gets files only, through the ArcList.
std::string FaultConfig() {
  std::string cfg = ReplaceLine(TossConfig(), "PWD=OTTO", "PWD=OTTO\nPACKFILES=Y\nPACKER=1");
  cfg = ReplaceLine(
      cfg, "[FILEAREAS]",
      "[ANNOUNCEGROUPS]\n" + AnnounceGroup(1, "Echo", "FC:\\FIDO\\ECHO") + "[FILEAREAS]");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1");
  return cfg + "[PACKER]\nPACKER=1,ZIP,zip -j -q %A -@ < %F\n";
}

void PrepareSmallNode(tScratchNode& node) {
  node.Write("fido/kelvane.cfg", FaultConfig());
  node.Write("fido/echo/.keep", "");
  node.Write("fido/netmail/.keep", "");
  DropTic(node, {.Name = "f1.tic", .Area = "FILES", .File = "one.zip", .Content = "one\r\n"});
  DropTic(node, {.Name = "f2.tic", .Area = "FILES", .File = "two.zip", .Content = "two\r\n"});
  DropTic(node, {.Name = "p1.tic", .Area = "PTAREA", .File = "pt.zip", .Content = "pt\r\n"});
}

const tFaultNode kSmallNode{PrepareSmallNode, {}};

// The same with the inbound on another file system (a tmpfs): the files
// are copied, those of FILES beside their places while their CRCs are taken.
void PrepareCrossingNode(tScratchNode& node) {
  (void)node.OnTmpfs("fido/inbound");
  PrepareSmallNode(node);
}

const tFaultNode kCrossingNode{PrepareCrossingNode, {}};

// The node of a hub: Harry sends 50 TICs, a third each into FILES (CRC and
// dupe checks), PTAREA (passthrough) and PLAIN, where three replace older
// files; four links get them (Paula and Nina TICs through the outbound,
// Walt files only, Otto files through the ArcList), and FILES and PLAIN
// are announced into a JAM, a Squish and a Hudson base.
constexpr int kFullNodeTics = 50;
constexpr int kFullNodeReplaces = 3;

std::string FullNodeConfig() {
  std::string cfg = ReplaceLine(TossConfig(), "PWD=OTTO", "PWD=OTTO\nPACKFILES=Y\nPACKER=1");
  cfg = ReplaceLine(cfg, "[FILEAREAS]",
                    "[ANNOUNCEGROUPS]\n" + AnnounceGroup(1, "Jam", "JC:\\FIDO\\JAM\\ANN") +
                        AnnounceGroup(2, "Squish", "SC:\\FIDO\\SQ\\ANN") +
                        AnnounceGroup(3, "Hudson", "H001C:\\FIDO\\HUDSON") + "[FILEAREAS]");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1,2,3");
  cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\PLAIN",
                    "PATH=C:\\FIDO\\FILES\\PLAIN\nANNOUNCE=1,2,3");
  cfg = ReplaceLine(cfg, "[MGRNAMES]",
                    "USER=Nina Node\nADDR=2:240/3\nPWD=NINA\nACTIVE=Y\nFLAGS=SENDTIC\n"
                    "AREA=FILES\nAREA=PTAREA\nAREA=PLAIN\n"
                    "USER=Walt Wide\nADDR=2:240/4\nPWD=WALT\nACTIVE=Y\n"
                    "AREA=FILES\nAREA=PTAREA\nAREA=PLAIN\n[MGRNAMES]");
  return cfg + "[PACKER]\nPACKER=1,ZIP,zip -j -q %A -@ < %F\n";
}

void PrepareFullNode(tScratchNode& node) {
  node.Write("fido/kelvane.cfg", FullNodeConfig());
  for (const char* dir : {"netmail", "jam", "sq", "hudson"}) {
    node.Write("fido/" + std::string(dir) + "/.keep", "");
  }
  std::string filesBbs;
  for (int old = 1; old <= kFullNodeReplaces; ++old) {
    const std::string name = "old" + std::to_string(old) + ".zip";
    node.Write("fido/files/plain/" + name, "old " + std::to_string(old) + "\r\n");
    filesBbs += name + "  An older version\r\n";
  }
  node.Write("fido/files/plain/files.bbs", filesBbs);
  const char* areas[] = {"FILES", "PTAREA", "PLAIN"};
  for (int tic = 1; tic <= kFullNodeTics; ++tic) {
    char name[16];
    std::snprintf(name, sizeof name, "t%02d", tic);
    tTicDrop drop{.Name = std::string(name) + ".tic",
                  .Area = areas[tic % 3],
                  .File = std::string(name) + ".zip",
                  .Content = "file " + std::string(name) + "\r\n"};
    // The first PLAIN files replace the older ones.
    const int plain = tic / 3;
    if (tic % 3 == 2 && plain < kFullNodeReplaces) {
      drop.Extra.push_back("Replaces old" + std::to_string(plain + 1) + ".zip");
    }
    DropTic(node, drop);
  }
}

const tFaultNode kFullNode{PrepareFullNode,
                           {{"J{root}/fido/jam/ann", "fido/jam/ann."},
                            {"S{root}/fido/sq/ann", "fido/sq/ann."},
                            {"H001{root}/fido/hudson", "fido/hudson/"}}};

// The shim set up for the node: call `at` of the kind fails (0: none does),
// and with `count` the number of the run's calls of the kind is written.
void Inject(tScratchNode& node, const char* kind, int at, const std::string& count = "") {
  node.SetEnv("LD_PRELOAD", kShim);
  node.SetEnv("KV_FAULT_KIND", kind);
  node.SetEnv("KV_FAULT_AT", std::to_string(at));
  node.SetEnv("KV_FAULT_ROOT", node.Root().string());
  // The log is not part of the node's state: its lines are what is judged.
  node.SetEnv("KV_FAULT_SPARE", node.At("fido/kelvane.log").string());
  node.SetEnv("KV_FAULT_COUNT", count);
}

// KV_FAULT_TRACE=file lists the calls of the undisturbed run there.
void Trace(tScratchNode& node) {
  if (const char* trace = std::getenv("KV_FAULT_TRACE")) node.SetEnv("KV_FAULT_TRACE", trace);
}

void Clean(tScratchNode& node) {
  for (const char* name :
       {"LD_PRELOAD", "KV_FAULT_KIND", "KV_FAULT_AT", "KV_FAULT_COUNT", "KV_FAULT_TRACE"}) {
    node.SetEnv(name, "");
  }
}

std::string LogOf(const tScratchNode& node) {
  for (const std::string& name : FilesIn(node, "fido")) {
    if (EqualsNoCase(name, "kelvane.log")) return node.Read("fido/" + name);
  }
  return {};
}

bool HasLevelOneLine(const std::string& log) {
  for (const tLogLine& line : LogLines(log)) {
    if (line.Mark == '!') return true;
  }
  return false;
}

bool TicInInbound(const tScratchNode& node) {
  for (const std::string& name : FilesIn(node, "fido/inbound")) {
    if (name.size() > 4 && EqualsNoCase(name.substr(name.size() - 4), ".tic")) return true;
  }
  return false;
}

struct tFaultReport {
  int Points = 0;
  int Violations = 0;
  int LeftForAPerson = 0;
  std::string Diffs;  // of the first few violations
  std::string Where;  // of each violation: the call, the exit code, the files
                      // that differ
  std::string Left;   // the same of each point left for a person
};

// The files a diff names, one line.
std::string DiffFiles(const std::string& diff) {
  std::string files;
  for (const std::string& line : Lines(diff)) {
    for (const char* head : {"missing: ", "differs: ", "extra: "}) {
      if (line.rfind(head, 0) == 0) files += " " + line;
    }
  }
  return files;
}

bool EndsWithNoCase(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && EqualsNoCase(text.substr(text.size() - end.size()), end);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The records of a list in their order of bytes.
std::string SortedRecords(const std::string& bytes, size_t size) {
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size(); at += size) records.push_back(bytes.substr(at, size));
  std::sort(records.begin(), records.end());
  std::string out;
  for (const std::string& record : records) out += record;
  return out;
}

// The entries of a files.bbs (a line and the indented lines after it) in
// the order of their text: a TIC that waited for the next run is listed
// after those of the run it waited in.
std::string SortedEntries(const std::vector<std::string>& lines) {
  std::vector<std::string> entries;
  for (const std::string& line : lines) {
    if (entries.empty() || line.empty() || (line[0] != ' ' && line[0] != '\t')) {
      entries.push_back(line + "\n");
    } else {
      entries.back() += line + "\n";
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& entry : entries) out += entry;
  return out;
}

// The PTList's records that keep something, sorted. The snapshot gave the
// TICs named in them names of another length, so a record is found by its
// text, not by its size. A record that waits for a TIC of the inbound that
// is gone keeps nothing: MAINT drops it (a TIC left unfinished keeps its
// passthrough file with one until the next toss serves it).
std::string SettledPtList(const std::string& bytes, const tSnapshot& node) {
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size();) {
    const size_t stored = static_cast<unsigned char>(bytes[at]);
    const size_t end = bytes.find('\0', at + 1);
    const size_t text = (end == std::string::npos ? bytes.size() : end) - at - 1;
    const size_t size = kPtListRecSize + text - std::min(text, stored);
    const std::string waitFor = bytes.substr(at + 1, text);
    const std::string inbound = "C:\\FIDO\\INBOUND\\";
    bool dead = false;
    if (StartsWithNoCase(waitFor, inbound)) {
      dead = true;
      for (const auto& entry : node) {
        if (EqualsNoCase(entry.first, "fido/inbound/" + waitFor.substr(inbound.size()))) {
          dead = false;
        }
      }
    }
    if (!dead) records.push_back(bytes.substr(at, size));
    at += size;
  }
  std::sort(records.begin(), records.end());
  std::string out;
  for (const std::string& record : records) out += record;
  return out;
}

// The file lines of an announcement (without the lines every message
// has, and an area's name once), added to `announced`.
void AddAnnounced(const std::vector<std::string>& lines, std::vector<std::string>& announced) {
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '\x01' || line[0] == '\0' || line.rfind("---", 0) == 0 ||
        line.rfind("The following", 0) == 0 || line.rfind(" * Origin", 0) == 0) {
      continue;
    }
    // A message of its own names the area again.
    if (line.rfind("Area: ", 0) == 0 &&
        std::find(announced.begin(), announced.end(), line) != announced.end()) {
      continue;
    }
    announced.push_back(line);
  }
}

// A message base as the files its messages announce, sorted; or why it
// cannot be opened, or that its count is not the messages it holds.
std::string BaseAnnounced(const tScratchNode& node, const tBaseOfNode& where) {
  // The host layer keeps one cache of directory listings for the process:
  // one point at a time reads its bases.
  static std::mutex hostLayer;
  const std::lock_guard<std::mutex> lock(hostLayer);
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  const std::string identifier = BaseIdentifierOf(node, where);
  std::vector<tAreaMsg> messages;
  const std::string out = WithFormat(*host, identifier.front(), [&](auto& base) -> std::string {
    base.SetAreaPath(identifier.substr(1));
    if (const int16_t rc = base.OpenArea(); rc != 0) {
      return "cannot be opened: " + std::to_string(rc) + "\n";
    }
    messages = ReadAreaMessages(base);
    const int32_t count = base.GetMessageCount();
    (void)base.CloseArea();
    if (count == static_cast<int32_t>(messages.size())) return {};
    return "count " + std::to_string(count) + " of " + std::to_string(messages.size()) +
           " messages\n";
  });
  if (out.starts_with("cannot")) return out;
  std::vector<std::string> announced;
  for (const tAreaMsg& msg : messages) AddAnnounced(msg.Lines, announced);
  std::sort(announced.begin(), announced.end());
  return out + Joined(announced);
}

// A node as the work it holds, not the order it was done in: a TIC left
// for the next run is queued after the others, listed a second time in the
// run's area lists, and announced in a message of its own. So the queues'
// lines, the entries of files.bbs and the records of the ArcList, PTList and
// dupe base are sorted (the PTList's that keep something), the area lists
// are sets, and the announcements are the file lines of all messages (each
// once, as a file announced twice would show), without the headers, which
// hold the time they were written.
tSnapshot Settled(const tScratchNode& scratch, const tFaultNode& faultNode) {
  const tSnapshot node = NodeSnapshot(scratch);
  tSnapshot settled;
  std::vector<std::string> announced;
  for (const auto& [path, content] : node) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string ext = std::filesystem::path(path).extension().string();
    std::vector<std::string> lines = Lines(content);
    if (std::any_of(faultNode.Bases.begin(), faultNode.Bases.end(),
                    [&](const tBaseOfNode& b) { return LowerCase(path).rfind(b.Files, 0) == 0; })) {
      continue;
    }
    if (path.rfind("fido/echo/", 0) == 0 && EqualsNoCase(ext, ".msg")) {
      constexpr size_t kHeader = 190;
      std::string text = content.size() > kHeader ? content.substr(kHeader) : "";
      for (char& c : text) c = c == '\r' ? '\n' : c;
      AddAnnounced(Lines(text), announced);
      continue;
    }
    if (EqualsNoCase(name, "msgid.dat")) continue;  // the serial numbers given out
    if (ext.size() == 4 && EndsWithNoCase(ext, "lo")) {
      std::sort(lines.begin(), lines.end());
      settled[path] = Joined(lines);
    } else if (EqualsNoCase(name, "areas.log") || EqualsNoCase(name, "bbsarea.log")) {
      std::sort(lines.begin(), lines.end());
      lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
      settled[path] = Joined(lines);
    } else if (EqualsNoCase(name, "files.bbs")) {
      settled[path] = SortedEntries(lines);
    } else if (EqualsNoCase(name, "arc.lst")) {  // no TIC in it: no link packs TICs
      settled[path] = SortedRecords(content, kArcListRecSize);
    } else if (EqualsNoCase(name, "pt.lst")) {
      settled[path] = SettledPtList(content, node);
    } else if (EqualsNoCase(name, "kelvane.dup")) {
      settled[path] = SortedRecords(content, kDupeRecSize);
    } else {
      settled[path] = content;
    }
  }
  std::sort(announced.begin(), announced.end());
  if (!announced.empty()) settled["fido/echo (the files announced)"] = Joined(announced);
  for (const tBaseOfNode& base : faultNode.Bases) {
    settled["base " + base.Files + " (the files announced)"] = BaseAnnounced(scratch, base);
  }
  return settled;
}

// The node after an undisturbed toss and an idle second one.
tSnapshot Undisturbed(const tFaultNode& faultNode) {
  tScratchNode node;
  faultNode.Prepare(node);
  tRunResult first = node.Run({"TOSS"});
  EXPECT_EQ(first.ExitCode, 0) << first.Console;
  (void)node.Run({"TOSS"});
  return Settled(node, faultNode);
}

int PointsOf(const tFaultNode& faultNode, const char* kind) {
  tScratchNode node;
  faultNode.Prepare(node);
  Inject(node, kind, 0, node.At(".faults").string());
  Trace(node);
  tRunResult run = node.Run({"TOSS"});
  EXPECT_EQ(run.ExitCode, 0) << run.Console;
  return std::atoi(node.Read(".faults").c_str());
}

// One point: its line for the report when it violates or was left for a
// person (the run failed and said so), and the diff of a violation.
struct tPointResult {
  bool LeftForAPerson = false;
  std::string Where;
  std::string Diff;
};

tPointResult FailAt(const tFaultNode& faultNode, const tFaultKind& kind, int point,
                    const tSnapshot& want) {
  tScratchNode node;
  faultNode.Prepare(node);
  Inject(node, kind.Kind, point);
  const tRunResult faulted = node.Run({"TOSS"});
  const std::string log = LogOf(node);
  Clean(node);
  (void)node.Run({"TOSS"});
  const std::string diff = SnapshotDiff(want, Settled(node, faultNode));
  if (diff.empty()) return {};
  // A run that failed and said so at level 1, leaving the TIC where a
  // person finds it, did what it could.
  const std::string at =
      "call " + std::to_string(point) + ", exit " + std::to_string(faulted.ExitCode);
  if (faulted.ExitCode > 0 && faulted.ExitCode < 128 && HasLevelOneLine(log) &&
      TicInInbound(node)) {
    return {true, "  left for a person: " + at + ":" + DiffFiles(diff) + "\n", {}};
  }
  return {false, "  " + at + ":" + DiffFiles(diff) + "\n",
          "--- " + std::string(kind.What) + " at " + at + "\n" + diff};
}

// Every point of the kind, on `jobs` nodes at a time.
tFaultReport FailAtEveryPoint(const tFaultNode& faultNode, const tFaultKind& kind, int jobs) {
  const tSnapshot want = Undisturbed(faultNode);
  tFaultReport report;
  report.Points = PointsOf(faultNode, kind.Kind);
  std::vector<tPointResult> results(static_cast<size_t>(report.Points));
  std::atomic<int> next{1};
  auto work = [&] {
    for (int point = next++; point <= report.Points; point = next++) {
      results[static_cast<size_t>(point - 1)] = FailAt(faultNode, kind, point, want);
    }
  };
  std::vector<std::thread> workers;
  for (int job = 1; job < jobs; ++job) workers.emplace_back(work);
  work();
  for (std::thread& worker : workers) worker.join();
  for (const tPointResult& result : results) {
    if (result.LeftForAPerson) {
      ++report.LeftForAPerson;
      report.Left += result.Where;
      continue;
    }
    if (result.Where.empty()) continue;
    report.Where += result.Where;
    if (++report.Violations <= 3) report.Diffs += result.Diff;
  }
  return report;
}

void ExpectNoViolation(const std::string& name, const tFaultNode& faultNode, const tFaultKind& kind,
                       int jobs) {
  const tFaultReport report = FailAtEveryPoint(faultNode, kind, jobs);
  std::cout << name << ", " << kind.What << ": " << report.Points << " points, "
            << report.Violations << " violations, " << report.LeftForAPerson
            << " left for a person\n"
            << report.Left;
  EXPECT_GT(report.Points, 0);
  EXPECT_EQ(report.Violations, 0) << report.Where << report.Diffs;
}

std::string KindName(const ::testing::TestParamInfo<tFaultKind>& info) {
  return std::string(info.param.Kind);
}

class FaultE2E : public ::testing::TestWithParam<tFaultKind> {};

TEST_P(FaultE2E, AFailedCallLeavesTheNodeAsAnUndisturbedTossAfterTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the fault library is not built with sanitizers";
  ExpectNoViolation("TOSS", kSmallNode, GetParam(), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultE2E, ::testing::ValuesIn(kKinds), KindName);

class FaultCrossingE2E : public ::testing::TestWithParam<tFaultKind> {};

TEST_P(FaultCrossingE2E, AFailedCallAcrossFileSystemsLeavesTheNodeAsAnUndisturbedToss) {
  if (kShim == nullptr) GTEST_SKIP() << "the fault library is not built with sanitizers";
  if (!tScratchNode().OnTmpfs("fido/inbound")) GTEST_SKIP() << "no tmpfs on /dev/shm here";
  ExpectNoViolation("TOSS across file systems", kCrossingNode, GetParam(), 1);
}

// Every kind but a refused open: across file systems the move opens the file
// and its copy, and a move refused for want of permission is a fault of the
// node, which the TIC in BAD shows (on one file system the rename opens
// nothing).
constexpr tFaultKind kCrossingKinds[] = {
    {"write", "write ENOSPC"},      {"rename", "rename EIO"}, {"unlink", "unlink EIO"},
    {"fsync", "fsync EIO"},         {"read", "read EIO"},     {"close", "close EIO"},
    {"chmod", "chmod/chown EPERM"}, {"lseek", "lseek EIO"},
};

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultCrossingE2E, ::testing::ValuesIn(kCrossingKinds),
                         KindName);

// The node of a hub takes minutes per kind: it runs when KV_FAULT_FULL_NODE
// is set (make test-faults-full), on KV_FAULT_JOBS nodes at a time (2).
class FaultFullNodeE2E : public ::testing::TestWithParam<tFaultKind> {};

TEST_P(FaultFullNodeE2E, AFailedCallLeavesTheNodeAsAnUndisturbedTossAfterTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the fault library is not built with sanitizers";
  const char* wanted = std::getenv("KV_FAULT_FULL_NODE");
  if (wanted == nullptr || std::string(wanted).empty() || std::string(wanted) == "0") {
    GTEST_SKIP() << "the node of 50 TICs runs with KV_FAULT_FULL_NODE=1 (make test-faults-full)";
  }
  const char* jobs = std::getenv("KV_FAULT_JOBS");
  ExpectNoViolation("TOSS of 50 TICs", kFullNode, GetParam(),
                    std::max(1, jobs != nullptr ? std::atoi(jobs) : 2));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultFullNodeE2E, ::testing::ValuesIn(kKinds), KindName);

}  // namespace
}  // namespace kv::test
