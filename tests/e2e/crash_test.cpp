// Crash recovery: kelvane is killed (SIGKILL) right before each of its
// changes to the disk in turn, then run again. The second run must leave the
// node exactly as an undisturbed run does: every file once, in the inbound
// with its TIC, in its area or passthrough directory, or in BAD; every link
// served once; the configuration whole; no partial record; no flow line
// naming a missing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "context/stats_file.h"
#include "e2e/node_snapshot.h"
#include "e2e/scan_node.h"
#include "e2e/toss_node.h"
#include "filefix/filefix_world.h"
#include "msgbase/area_messages.h"
#include "msgbase/concrete_base.h"
#include "msgbase/open_area.h"
#include "platform/host_platform.h"
#include "tic/dupe_base.h"
#include "util/strings.h"

namespace kv::test {
namespace {

#ifdef KV_KILL_SHIM
constexpr const char* kShim = KV_KILL_SHIM;
#else
constexpr const char* kShim = nullptr;
#endif

struct tScenario {
  std::string Config;
  std::function<void(const tScratchNode&)> SetUp;
  std::vector<std::string> Command;
  // Compared as the messages they hold: each run writes its own dates and
  // MSGID serials, which a killed run may have used up.
  std::vector<tBaseOfNode> Bases = {};
  // The undisturbed runs after the command, killed or not, before the node
  // is compared; without them the command once more. A command whose work
  // waits for the toss (HATCH) is followed by one.
  std::vector<std::vector<std::string>> After = {};
  // The TICs that HATCH writes within one second are tossed in the order of
  // their random names: the lines of lists and flow files, and the dupe
  // records, are then compared in any order.
  bool AnyOrder = false;
  // Files left out: each toss appends the areas it tossed into to the
  // AREASLOG and BBSAREALOG, so a toss between two hatches lists an area
  // twice where one toss after both lists it once.
  std::vector<std::string> LeftOut = {};
};

// The runs after the command.
std::vector<std::vector<std::string>> AfterRuns(const tScenario& scenario) {
  if (scenario.After.empty()) return {scenario.Command};
  return scenario.After;
}

struct tKillReport {
  int Points = 0;
  int Violations = 0;
  std::string Diffs;  // of the first few violations
  std::string Where;  // the kill points of every violation
};

void Prepare(tScratchNode& node, const tScenario& scenario) {
  node.Write("fido/kelvane.cfg", scenario.Config);
  scenario.SetUp(node);
}

bool Killed(const tRunResult& result) { return result.ExitCode == -1 || result.ExitCode == 137; }

// The messages of the base as the interface reads them, without their dates
// and with the serials of their MSGIDs left out; the count and the highest
// number the base gives; or why it cannot be opened.
std::string BaseMessages(const tScratchNode& node, const tBaseOfNode& where) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  const std::string identifier = BaseIdentifierOf(node, where);
  return WithFormat(*host, identifier.front(), [&](auto& base) {
    base.SetAreaPath(identifier.substr(1));
    if (const int16_t rc = base.OpenArea(); rc != 0) {
      return "cannot be opened: " + std::to_string(rc) + "\n";
    }
    std::string out = "count " + std::to_string(base.GetMessageCount()) + ", highest " +
                      std::to_string(base.GetHighestNumber()) + "\n";
    for (const tAreaMsg& msg : ReadAreaMessages(base)) {
      out += "#" + std::to_string(msg.Number) + " " + msg.From + " > " + msg.To + " (" +
             FormatAddress(msg.Orig) + " > " + FormatAddress(msg.Dest) + ") " + msg.Subject +
             (msg.Private ? " private" : "") + (msg.Local ? " local" : "") + "\n";
      for (const std::string& line : msg.Lines) {
        const size_t serial = line.rfind(' ');
        out += (line.rfind("\x01MSGID:", 0) == 0 ? line.substr(0, serial) : line) + "\n";
      }
    }
    (void)base.CloseArea();
    return out;
  });
}

// The statistics file as the records of the days before the run: a kill
// leaves the old file or the new one, whole, so those stay as they were; the
// run's own figures depend on where it was killed.
constexpr uint16_t kStatsYearBefore = 2000;

void KeepStatsBefore(tSnapshot& snapshot) {
  auto stats = snapshot.find("fido/kelvane.sta");
  if (stats == snapshot.end()) return;
  std::vector<tStatsRecord> records;
  if (!DecodeStatsFile(stats->second, records)) {
    stats->second = "damaged";
    return;
  }
  std::erase_if(records, [](const tStatsRecord& rec) { return rec.Year != kStatsYearBefore; });
  stats->second = EncodeStatsFile(records);
}

// The node with its message bases as the messages they hold; the MSGID
// counter left out, as the serials are.
tSnapshot Snapshot(const tScratchNode& node, const tScenario& scenario) {
  tSnapshot snapshot = NodeSnapshot(node);
  KeepStatsBefore(snapshot);
  for (const std::string& path : scenario.LeftOut) snapshot.erase(path);
  if (scenario.AnyOrder) {
    for (auto& [path, content] : snapshot) {
      const std::string name = LowerCase(std::filesystem::path(path).filename().string());
      // Records of a fixed size, or lines.
      const size_t record = name == "kelvane.dup" ? kDupeRecSize : 0;
      if (record == 0 && content.find('\0') != std::string::npos) continue;
      std::vector<std::string> parts;
      for (size_t at = 0; at < content.size();) {
        const size_t end = record != 0 ? at + record : content.find('\n', at) + 1;
        const size_t next = end == 0 || end > content.size() ? content.size() : end;
        parts.push_back(content.substr(at, next - at));
        at = next;
      }
      std::sort(parts.begin(), parts.end());
      content.clear();
      for (const std::string& part : parts) content += part;
    }
  }
  if (scenario.Bases.empty()) return snapshot;
  std::erase_if(snapshot, [&](const auto& entry) {
    if (LowerCase(entry.first) == "fido/msgid.dat") return true;
    for (const tBaseOfNode& base : scenario.Bases) {
      if (LowerCase(entry.first).rfind(base.Files, 0) == 0) return true;
    }
    return false;
  });
  for (const tBaseOfNode& base : scenario.Bases) {
    snapshot["base " + base.Files] = BaseMessages(node, base);
  }
  return snapshot;
}

// The node after an undisturbed run and the runs after it (an idle second
// one), and how many changes to the disk the first run made.
tSnapshot Undisturbed(const tScenario& scenario, int& points) {
  tScratchNode node;
  Prepare(node, scenario);
  node.SetEnv("LD_PRELOAD", kShim);
  node.SetEnv("KV_KILL_COUNT", node.At(".kills").string());
  // KV_KILL_TRACE=file lists the undisturbed run's points there.
  if (const char* trace = std::getenv("KV_KILL_TRACE")) node.SetEnv("KV_KILL_TRACE", trace);
  tRunResult first = node.Run(scenario.Command);
  node.SetEnv("KV_KILL_TRACE", "");
  EXPECT_FALSE(Killed(first)) << first.Console;
  points = std::atoi(node.Read(".kills").c_str());
  node.SetEnv("LD_PRELOAD", "");
  for (const std::vector<std::string>& run : AfterRuns(scenario)) (void)node.Run(run);
  return Snapshot(node, scenario);
}

// Runs the scenario killed at each of the points in turn (0: not killed),
// then the runs after it undisturbed, and compares the node with `want`.
void KillAt(const tScenario& scenario, const std::vector<int>& points, const tSnapshot& want,
            tKillReport& report) {
  tScratchNode node;
  Prepare(node, scenario);
  std::string where;
  for (int point : points) {
    node.SetEnv("LD_PRELOAD", kShim);
    node.SetEnv("KV_KILL_AT", std::to_string(point));
    (void)node.Run(scenario.Command);
    where += " " + std::to_string(point);
  }
  node.SetEnv("LD_PRELOAD", "");
  node.SetEnv("KV_KILL_AT", "");
  for (const std::vector<std::string>& run : AfterRuns(scenario)) (void)node.Run(run);
  std::string diff = SnapshotDiff(want, Snapshot(node, scenario));
  if (diff.empty()) return;
  report.Where += " [" + where.substr(1) + "]";
  if (++report.Violations <= 3) report.Diffs += "--- killed before changes" + where + "\n" + diff;
}

tKillReport KillAtEveryPoint(const tScenario& scenario) {
  tKillReport report;
  const tSnapshot want = Undisturbed(scenario, report.Points);
  for (int point = 1; point <= report.Points; ++point) KillAt(scenario, {point}, want, report);
  return report;
}

// The run that finishes a killed one is killed too, at a few of its points.
tKillReport KillTwice(const tScenario& scenario, int step) {
  tKillReport report;
  const tSnapshot want = Undisturbed(scenario, report.Points);
  for (int first = 1; first <= report.Points; first += step) {
    for (int second : {1, 3, 8, 20, 50}) KillAt(scenario, {first, second}, want, report);
  }
  return report;
}

void Expect(const std::string& name, const tScenario& scenario, int twiceStep = 0) {
  tKillReport report = twiceStep == 0 ? KillAtEveryPoint(scenario) : KillTwice(scenario, twiceStep);
  std::cout << name << ": " << report.Points << " kill points, " << report.Violations
            << " violations\n";
  EXPECT_GT(report.Points, 10);
  EXPECT_EQ(report.Violations, 0) << "at" << report.Where << "\n" << report.Diffs;
}

// Harry sends into a CRC area, a passthrough area, a plain area with a
// Replaces, an area that is created for him, and one TIC with a wrong
// password; Paula gets TICs, Otto gets files only and has them packed.
// A killed run leaves its semaphore: the next one removes it.
std::string RemovingStaleBsy(const std::string& config) {
  return ReplaceLine(config, "FLAGDIR=", "FLAGDIR=C:\\FIDO\\FLAGS\nREMOVESTALEBSY=Y");
}

std::string CrashConfig() {
  std::string config = RemovingStaleBsy(TossConfig());
  config = ReplaceLine(config, "PWD=OTTO", "PWD=OTTO\nPACKFILES=Y\nPACKER=1");
  config = ReplaceLine(config, "PWD=PNT", "PWD=PNT\nPACKTICS=Y\nPACKER=1");
  return config + "[PACKER]\nPACKER=1,ZIP,zip -j -q %A -@ < %F\n";
}

void DropTossWork(const tScratchNode& node) {
  node.Write("fido/files/plain/old.zip", "old content\r\n");
  node.Write("fido/files/plain/files.bbs", "old.zip    The old file\r\n");
  DropTic(node, {.Name = "a1.tic", .Area = "FILES", .File = "one.zip", .Content = "one\r\n"});
  DropTic(node, {.Name = "a2.tic", .Area = "PTAREA", .File = "two.zip", .Content = "two\r\n"});
  DropTic(node, {.Name = "a3.tic",
                 .Area = "PLAIN",
                 .File = "new.zip",
                 .Content = "new\r\n",
                 .Extra = {"Replaces old.zip"}});
  DropTic(node, {.Name = "a4.tic", .Area = "BRANDNEW", .File = "four.zip", .Content = "four\r\n"});
  DropTic(node, {.Name = "a5.tic",
                 .Area = "FILES",
                 .File = "five.zip",
                 .Content = "five\r\n",
                 .Pw = "WRONG"});
}

// The toss above, done: Otto's files and Paula's TICs wait in the ArcList.
void TossDone(const tScratchNode& node) {
  DropTossWork(node);
  tRunResult toss = node.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;
}

// The host file of a C: path of the node, its names found in any case.
std::filesystem::path HostFile(const tScratchNode& node, const std::string& dosPath) {
  std::filesystem::path at = node.Root();
  std::string rest = dosPath.substr(dosPath.find('\\') + 1);
  while (!rest.empty()) {
    size_t sep = rest.find('\\');
    std::string name = rest.substr(0, sep);
    rest = sep == std::string::npos ? "" : rest.substr(sep + 1);
    std::filesystem::path next = at / name;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(at, ec)) {
      if (EqualsNoCase(entry.path().filename().string(), name)) next = entry.path();
    }
    at = next;
  }
  return at;
}

// Then the mailer sent everything: files to delete after sending are gone,
// archives emptied, the flow files gone with their lines.
void SentByMailer(const tScratchNode& node) {
  TossDone(node);
  ASSERT_EQ(node.Run({"PACK"}).ExitCode, 0);
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(node.At("fido/OUTBOUND"))) {
    std::string ext = entry.path().extension().string();
    if (ext.size() != 4 || ext.substr(2) != "lo") continue;
    for (const std::string& line :
         Lines(node.Read(std::filesystem::relative(entry.path(), node.Root()).string()))) {
      if (line.empty()) continue;
      std::filesystem::path file = HostFile(node, line.substr(1));
      if (line[0] == '^') std::filesystem::remove(file);
      if (line[0] == '#') std::filesystem::resize_file(file, 0);
    }
    std::filesystem::remove(entry.path());
  }
}

TEST(CrashE2E, AKilledTossIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  Expect("TOSS", {CrashConfig(), DropTossWork, {"TOSS"}});
}

TEST(CrashE2E, AKilledTossWhoseNextRunIsKilledTooIsFinishedByTheThird) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  Expect("TOSS killed twice", {CrashConfig(), DropTossWork, {"TOSS"}}, 13);
}

// A toss that adds its figures to a statistics file of earlier days: killed
// while it writes the file, it leaves the old one or the new one.
TEST(CrashE2E, AKilledTossLeavesTheStatisticsFileOldOrNew) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  const std::string config =
      ReplaceLine(CrashConfig(), "MAXDUPEAGE=30", "MAXDUPEAGE=30\nSTATSFILE=C:\\FIDO\\kelvane.sta");
  auto setUp = [](const tScratchNode& node) {
    tStatsRecord old{spDay, skArea, kStatsYearBefore, 6, 1, "FILES", {}};
    old.Counts.ReceivedFiles = 7;
    node.Write("fido/kelvane.sta", EncodeStatsFile({old}));
    DropTic(node, {.Name = "a1.tic", .Area = "FILES", .File = "one.zip", .Content = "one\r\n"});
    DropTic(node, {.Name = "a5.tic",
                   .Area = "FILES",
                   .File = "five.zip",
                   .Content = "five\r\n",
                   .Pw = "WRONG"});
  };
  Expect("TOSS with statistics", {config, setUp, {"TOSS"}});
}

// The same with the inbound on another file system (a tmpfs): the file of
// the CRC area is copied beside its place while its CRC is taken, and
// renamed into place after the checks.
TEST(CrashE2E, AKilledTossFromAnInboundOnAnotherFileSystemIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  if (!tScratchNode().OnTmpfs("fido/inbound")) GTEST_SKIP() << "no tmpfs on /dev/shm here";
  // The TIC with the wrong password stays out: a reject's move into BAD
  // across file systems is still a copy under the file's name.
  auto setUp = [](const tScratchNode& node) {
    ASSERT_TRUE(node.OnTmpfs("fido/inbound"));
    DropTossWork(node);
    std::filesystem::remove(node.At("fido/inbound/a5.tic"));
    std::filesystem::remove(node.At("fido/inbound/five.zip"));
  };
  Expect("TOSS across file systems", {CrashConfig(), setUp, {"TOSS"}});
}

// The toss above announces its files into a *.MSG, a JAM, a Squish and a
// Hudson area, and Paula gets a netmail about them.
tScenario AnnouncingToss() {
  std::string config = ReplaceLine(CrashConfig(), "[FILEAREAS]",
                                   "[ANNOUNCEGROUPS]\n"
                                   "GROUP=1,Msg\nAREA=FC:\\FIDO\\ECHO\nSUBJ=New files\n"
                                   "FROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                   "GROUP=2,Jam\nAREA=JC:\\FIDO\\JAM\\ANN\nSUBJ=New files\n"
                                   "FROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                   "GROUP=3,Squish\nAREA=SC:\\FIDO\\SQ\\ANN\nSUBJ=New files\n"
                                   "FROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                   "GROUP=4,Hudson\nAREA=H001C:\\FIDO\\HUDSON\n"
                                   "SUBJ=New files\nFROM=File Bot,2:240/500\nTO=All,2:240/0\n"
                                   "[FILEAREAS]");
  config = ReplaceLine(config, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1,2,3,4");
  config = ReplaceLine(config, "PATH=C:\\FIDO\\FILES\\PLAIN",
                       "PATH=C:\\FIDO\\FILES\\PLAIN\nANNOUNCE=1,2,3,4");
  config = ReplaceLine(config, "PWD=PNT", "PWD=PNT\nFLAGS=NMANNOUNCE");
  auto setUp = [](const tScratchNode& node) {
    DropTossWork(node);
    for (const char* dir : {"echo", "netmail", "jam", "sq", "hudson"}) {
      node.Write("fido/" + std::string(dir) + "/.keep", "");
    }
  };
  return {config,
          setUp,
          {"TOSS"},
          {{"F{root}/fido/echo", "fido/echo/"},
           {"F{root}/fido/netmail", "fido/netmail/"},
           {"J{root}/fido/jam/ann", "fido/jam/ann."},
           {"S{root}/fido/sq/ann", "fido/sq/ann."},
           {"H001{root}/fido/hudson", "fido/hudson/"}}};
}

// Every kill point of the announcements is tried.
TEST(CrashE2E, AKilledTossIsAnnouncedOnceByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  Expect("TOSS with announcements", AnnouncingToss());
}

TEST(CrashE2E, AnAnnouncingTossKilledTwiceIsAnnouncedOnceByTheThird) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  Expect("TOSS with announcements killed twice", AnnouncingToss(), 7);
}

// Two files of one name: the first still arriving (TICWAIT holds its TIC),
// the second stored by the mailer as same.zip.1 and taken from there. The
// next run must not take the first one for the second TIC.
void DropRenamedWork(const tScratchNode& node) {
  node.Write("fido/inbound/b1.tic", TicText({.Name = "b1.tic",
                                             .File = "same.zip",
                                             .Content = "first, whole\r\n",
                                             .Extra = {"Size 14"}}));
  node.Write("fido/inbound/same.zip", "first\r\n");
  node.Write(
      "fido/inbound/b2.tic",
      TicText({.Name = "b2.tic", .Area = "PLAIN", .File = "same.zip", .Content = "second\r\n"}));
  node.Write("fido/inbound/same.zip.1", "second\r\n");
}

TEST(CrashE2E, AKilledTossOfARenamedFileIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  std::string config = ReplaceLine(CrashConfig(), "MAXDUPEAGE=", "MAXDUPEAGE=30\nTICWAIT=2");
  config =
      ReplaceLine(config, "PATH=C:\\FIDO\\FILES\\PLAIN", "PATH=C:\\FIDO\\FILES\\PLAIN\nFLAGS=CRC");
  Expect("TOSS of a renamed file", {config, DropRenamedWork, {"TOSS"}});
}

TEST(CrashE2E, AKilledPackIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  if (!HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  Expect("PACK", {CrashConfig(), TossDone, {"PACK"}});
}

TEST(CrashE2E, AKilledMaintIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  if (!HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  Expect("MAINT", {CrashConfig(), SentByMailer, {"MAINT"}});
}

// MAINT's purge of an area that keeps its newest file (PURGEFILES=1): a
// kill between the lists and the files, or between two files, leaves files
// that the next run removes, never an entry of a missing file.
TEST(CrashE2E, AKilledPurgeOfAnAreaIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  const std::string config = ReplaceLine(CrashConfig(), "PATH=C:\\FIDO\\FILES\\PLAIN",
                                         "PATH=C:\\FIDO\\FILES\\PLAIN\nPURGEFILES=1");
  auto setUp = [](const tScratchNode& node) {
    int days = 4;
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
      const std::string path = std::string("fido/files/plain/") + name;
      node.Write(path, std::string(name) + "\r\n");
      std::filesystem::last_write_time(
          node.At(path),
          std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * days--));
    }
    node.Write("fido/files/plain/files.bbs", "A.ZIP First\r\nB.ZIP Second\r\nC.ZIP Third\r\n");
    node.Write("fido/files/plain/files.lng", "A.ZIP The first one\r\nC.ZIP The third one\r\n");
  };
  Expect("MAINT purge", {config, setUp, {"MAINT"}});
}

// HATCH of an upload (copied, or moved), NEWFILESHATCH of two areas' new
// files, each followed by the toss that sends them, and a FileFix request
// that disconnects one area and one that connects it again. HATCH is run
// again, as a sysop does when a hatch was cut off; the same HATCH after a
// whole one must not hatch the file a second time. NEWFILESHATCH is run
// again right away, and once with a toss in between, which puts the files
// hatched so far back into their area.
std::string HatchConfig() {
  std::string config =
      ReplaceLine(RemovingStaleBsy(TossConfig()), "FLAGS=CRC,DUPE", "FLAGS=CRC,DUPE,HATCH");
  return ReplaceLine(config, "PATH=C:\\FIDO\\FILES\\PLAIN",
                     "PATH=C:\\FIDO\\FILES\\PLAIN\nFLAGS=HATCH");
}

void DropUpload(const tScratchNode& node) { node.Write("upload/NEW.ZIP", "uploaded\r\n"); }

void DropNewFiles(const tScratchNode& node) {
  node.Write("fido/FILES/FILES/new.zip", "new\r\n");
  node.Write("fido/FILES/FILES/newer.zip", "newer\r\n");
  node.Write("fido/FILES/FILES/files.bbs", "NEW.ZIP A new file\r\nNEWER.ZIP A newer one\r\n");
  node.Write("fido/FILES/PLAIN/plain.zip", "plain\r\n");
}

void DropRequests(const tScratchNode& node) {
  tRequest request;
  request.From = "Harry Hub";
  request.To = "FileFix";
  request.Subject = "hub";
  request.Lines = {"-PLAIN", "%PACK ON"};
  node.Write("fido/netmail/2.msg", EncodeMsg(request));
  request.Lines = {"+PLAIN"};
  node.Write("fido/netmail/3.msg", EncodeMsg(request));
}

TEST(CrashE2E, AKilledHatchNewFilesHatchOrFileFixIsFinishedByTheNextRun) {
  if (kShim == nullptr) GTEST_SKIP() << "the kill library is not built with sanitizers";
  const std::vector<std::string> hatch = {"HATCH", "File=C:\\UPLOAD\\NEW.ZIP", "Area=FILES",
                                          "Desc=An_upload"};
  std::vector<std::string> move = hatch;
  move.push_back("Move=Yes");
  const std::vector<std::pair<std::string, tScenario>> cases = {
      {"HATCH", {HatchConfig(), DropUpload, hatch, {}, {hatch, {"TOSS"}}}},
      {"HATCH Move=Yes", {HatchConfig(), DropUpload, move, {}, {move, {"TOSS"}}}},
      {"NFH", {HatchConfig(), DropNewFiles, {"NFH"}, {}, {{"NFH"}, {"TOSS"}}, true}},
      {"NFH, TOSS before the next",
       {HatchConfig(),
        DropNewFiles,
        {"NFH"},
        {},
        {{"TOSS"}, {"NFH"}, {"TOSS"}},
        true,
        {"fido/areas.log", "fido/bbsarea.log"}}},
      {"SCAN",
       {RemovingStaleBsy(ScanConfig()),
        DropRequests,
        {"SCAN"},
        {{"F{root}/fido/netmail", "fido/netmail/"}}}},
  };
  for (const auto& [name, scenario] : cases) Expect(name, scenario);
  // The run that finishes a killed hatch or request is killed too.
  for (size_t i : {0, 2, 4}) Expect(cases[i].first + " killed twice", cases[i].second, 5);
}

}  // namespace
}  // namespace kv::test
