// STATUS on a node that holds a bit of everything: a TIC whose file is
// late, TICs that the toss rejected for three reasons, files queued for two
// links (one of them waiting too long), a passthrough file two links wait
// for, a request forwarded to an uplink and a stale semaphore. The screen,
// the JSON document (read by Python's parser) and the exit code; and STATUS
// beside a toss that is still running, which it must neither block nor
// disturb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "e2e/toss_node.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

constexpr const char* kBsy = "fido/FLAGS/kelvane.bsy";

void SetAge(const tScratchNode& node, const std::string& relative, std::chrono::minutes age) {
  fs::last_write_time(node.At(relative), fs::file_time_type::clock::now() - age);
}

// The local date `days` ago, as uplinkrq.lst writes it.
std::string DateDaysAgo(int days) {
  const std::time_t then = std::time(nullptr) - days * 86400;
  std::tm local{};
  (void)localtime_r(&then, &local);
  char text[16];
  (void)std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The cells of a line of a table: separated by two blanks or more.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t at = line.find_first_not_of(' ');
  while (at != std::string::npos) {
    size_t end = line.find("  ", at);
    cells.push_back(line.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
  }
  return cells;
}

// The lines of the table whose header line starts with `header`, the header
// first, up to the next line that is not indented.
std::vector<std::string> TableOf(const std::string& screen, const std::string& header) {
  std::vector<std::string> table;
  for (const std::string& line : Lines(screen)) {
    if (table.empty() && line.rfind("  " + header, 0) != 0) continue;
    if (!table.empty() && line.rfind("  ", 0) != 0) break;
    table.push_back(line);
  }
  return table;
}

// Every cell of every row starts where the header's cell of its column does.
void ExpectAligned(const std::vector<std::string>& table) {
  ASSERT_FALSE(table.empty());
  std::vector<size_t> starts;
  for (size_t at = 2; at < table[0].size(); at = table[0].find_first_not_of(' ', at)) {
    starts.push_back(at);
    at = table[0].find("  ", at);
    if (at == std::string::npos) break;
  }
  for (size_t row = 1; row < table.size(); ++row) {
    for (size_t column = 0; column < starts.size(); ++column) {
      const size_t start = starts[column];
      if (start >= table[row].size()) continue;
      EXPECT_TRUE(table[row][start] != ' ' && table[row][start - 1] == ' ')
          << "column " << column << " of\n"
          << table[row] << "\nunder\n"
          << table[0];
    }
  }
}

// What Python's JSON parser reads in the document, one line per item.
std::string JsonSummary(const tScratchNode& node, const std::string& document) {
  node.Write("status.json", document);
  node.Write("summary.py", R"(import json, sys
d = json.load(open(sys.argv[1], encoding="ascii"))
print("schema", d["schema"], d["node"], d["needs_person"], *[a["kind"] for a in d["attention"]])
for t in d["inbound"]:
    left = t["seconds_left"]
    print("inbound", t["name"], t["area"], t["file"], t["from"], t["state"],
          None if left is None else round(left / 3600))
b = d["bad"]
print("bad", b["tics"], b["other_files"], b["other_bytes"])
for g in b["groups"]:
    print("group", g["reason"], g["text"], g["from"], g["count"], *[t["name"] for t in g["tics"]])
for l in d["links"]:
    print("link", l["address"], l["name"], l["files"], l["missing_files"], l["arclist_files"],
          l["old"], "timed" if l["oldest"] else "untimed", l["readable"])
for p in d["passthrough"]:
    print("passthrough", p["name"], p["bytes"], *p["waiting_for"])
for r in d["uplink_requests"]:
    print("request", r["area"], r["uplink"], r["age_days"], *r["links"])
u = d["dupe_base"]
print("dupes", u["present"], u["records"], u["bytes"], (u["oldest"] or 0) <= (u["newest"] or 0))
s = d["semaphore"]
print("semaphore", s["state"], s["pid"])
)");
  return CommandOutput("python3 " + node.At("summary.py").string() + " " +
                       node.At("status.json").string() + " 2>&1");
}

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.Write("fido/kelvane.cfg",
                ReplaceLine(TossConfig(), "MAXDUPEAGE=", "MAXDUPEAGE=30\nTICWAIT=24"));
  }
  tScratchNode node_;
};

TEST_F(StatusTest, ShowsWhatTheNodeHoldsAndWhatNeedsAPerson) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // Tossed: a file for two links, a passthrough file for two, three TICs
  // rejected; then a second copy of the file, a dupe.
  DropTic(node_, {.Name = "files.tic"});
  DropTic(node_, {.Name = "pt.tic", .Area = "PTAREA", .File = "pt.zip", .Content = "pt\r\n"});
  DropTic(node_, {.Name = "pw1.tic", .File = "bad1.zip", .Pw = "WRONG"});
  DropTic(node_, {.Name = "pw2.tic", .File = "bad2.zip", .Pw = "WRONG"});
  DropTic(node_, {.Name = "stranger.tic", .File = "bad3.zip", .From = "2:240/9"});
  // Its file is still to come: TICWAIT holds it.
  node_.Write("fido/inbound/late.tic", TicText({.File = "late.zip", .Extra = {"Size 5000"}}));
  SetAge(node_, "fido/inbound/late.tic", std::chrono::minutes(60));
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  DropTic(node_, {.Name = "again.tic"});
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  ASSERT_EQ(FilesIn(node_, "fido/BAD").size(), 8u);
  // The rejects' ages set the order: newest first.
  SetAge(node_, "fido/BAD/pw1.tic", std::chrono::minutes(50));
  SetAge(node_, "fido/BAD/pw2.tic", std::chrono::minutes(40));
  SetAge(node_, "fido/BAD/stranger.tic", std::chrono::minutes(30));
  SetAge(node_, "fido/BAD/again.tic", std::chrono::minutes(20));
  // One of the TICs queued for the point has waited ten days.
  const std::vector<std::string> tics = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(tics.size(), 2u);
  SetAge(node_, "fido/TICOUT/" + tics[0], std::chrono::hours(24 * 10 + 1));
  node_.Write("fido/uplinkrq.lst",
              "NEWAREA 2:240/1 " + DateDaysAgo(3) + " 2:240/2 2:240/500.7\r\n");
  const pid_t gone = DeadProcess();
  node_.Write(kBsy, "Kelvane " + std::to_string(gone) + " " + ThisHost() + "\r\n");

  const tRunResult text = node_.Run({"STATUS"});
  EXPECT_EQ(text.ExitCode, 13) << text.Console;
  EXPECT_THAT(text.Console,
              HasSubstr("Needs a person:\n"
                        "  BAD holds 4 TICs and 4 other files\n"
                        "  the queue of 2:240/500.7 has waited 10 days (STATUSQUEUEDAYS 7)\n"
                        "  stale C:\\FIDO\\FLAGS\\kelvane.bsy of process " +
                        std::to_string(gone) + ", which is gone\n"));
  const std::vector<std::string> bad = TableOf(text.Console, "Reason");
  ASSERT_EQ(bad.size(), 4u) << text.Console;
  ExpectAligned(bad);
  EXPECT_THAT(Cells(bad[1]), ElementsAre("#8 Dupe", "2:240/1", "1", "again.tic", "20m"));
  EXPECT_THAT(Cells(bad[2]), ElementsAre("#4 Sender not connected to area", "2:240/9", "1",
                                         "stranger.tic", "30m"));
  EXPECT_THAT(Cells(bad[3]), ElementsAre("#6 Wrong password", "2:240/1", "2", "pw2.tic", "40m"));
  const std::vector<std::string> links = TableOf(text.Console, "Link");
  ASSERT_EQ(links.size(), 3u) << text.Console;
  ExpectAligned(links);
  std::vector<std::string> point = Cells(links[1]);
  ASSERT_EQ(point.size(), 9u) << links[1];
  EXPECT_EQ(
      point[0] + "|" + point[1] + "|" + point[2] + "|" + point[4] + "|" + point[7] + "|" + point[8],
      "2:240/500.7|Paula Point|4|0|10d 1h|old");
  // Otto takes no TICs: files of an area carry no time of their queueing.
  EXPECT_THAT(Cells(links[2]), ElementsAre("2:240/2", "Otto Other", "2", "18", "0", "0", "-", "-"));
  const std::vector<std::string> inbound = TableOf(text.Console, "TIC");
  ASSERT_EQ(inbound.size(), 2u) << text.Console;
  ExpectAligned(inbound);
  EXPECT_THAT(Cells(inbound[1]), ElementsAre("late.tic", "FILES", "late.zip", "2:240/1", "1h 0m",
                                             "late, 23h 0m left of TICWAIT"));
  EXPECT_THAT(TableOf(text.Console, "File"),
              ElementsAre(HasSubstr("Waits for"), HasSubstr("2:240/500.7, 2:240/2")));
  EXPECT_THAT(Cells(TableOf(text.Console, "Area").at(1)),
              ElementsAre("NEWAREA", "2:240/1", DateDaysAgo(3), "3", "2:240/2, 2:240/500.7"));
  EXPECT_THAT(text.Console, HasSubstr("Dupe base: 2 records, oldest "));

  const tRunResult json = node_.Run({"STATUS", "--json"});
  EXPECT_EQ(json.ExitCode, 13);
  EXPECT_EQ(json.Console.front(), '{') << "only the document on the console";
  EXPECT_EQ(JsonSummary(node_, json.Console),
            "schema 1 2:240/500 True bad queue semaphore\n"
            "inbound late.tic FILES late.zip 2:240/1 late 23\n"
            "bad 4 4 56\n"
            "group 8 Dupe 2:240/1 1 again.tic\n"
            "group 4 Sender not connected to area 2:240/9 1 stranger.tic\n"
            "group 6 Wrong password 2:240/1 2 pw2.tic pw1.tic\n"
            "link 2:240/500.7 Paula Point 4 0 0 True timed True\n"
            "link 2:240/2 Otto Other 2 0 0 False untimed True\n"
            "passthrough pt.zip 4 2:240/500.7 2:240/2\n"
            "request NEWAREA 2:240/1 3 2:240/2 2:240/500.7\n"
            "dupes True 2 160 True\n"
            "semaphore stale " +
                std::to_string(gone) + "\n");
}

// A table of nodes: what each needs a person for, and the exit code.
struct tNeedCase {
  const char* Name;
  const char* Extra;  // GENERAL lines
  bool BadFile, OldQueue;
  int BsyHours;           // age of a semaphore that names no run; -1: none
  const char* Attention;  // the kinds, as the summary prints them
};

class StatusNeeds : public StatusTest, public ::testing::WithParamInterface<tNeedCase> {};

TEST_P(StatusNeeds, ExitCodeTellsWhetherAPersonIsNeeded) {
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const tNeedCase& c = GetParam();
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(TossConfig(), "MAXDUPEAGE=", std::string("MAXDUPEAGE=30\n") + c.Extra));
  for (const char* dir : {"fido/INBOUND", "fido/BAD", "fido/PASSTHRU", "fido/FLAGS"}) {
    fs::create_directories(node_.At(dir));
  }
  if (c.BadFile) node_.Write("fido/BAD/refused.arc", "x");
  if (c.OldQueue) {
    node_.Write("fido/TICOUT/kv000001.tic", "Area FILES\r\n");
    node_.Write("fido/OUTBOUND/00f00002.flo", "^C:\\FIDO\\TICOUT\\kv000001.tic\r\n");
    SetAge(node_, "fido/TICOUT/kv000001.tic", std::chrono::hours(24 * 3));
  }
  if (c.BsyHours >= 0) {
    node_.Write(kBsy, "");
    SetAge(node_, kBsy, std::chrono::hours(c.BsyHours));
  }
  const tRunResult json = node_.Run({"status", "--JSON"});
  const std::string first = Lines(JsonSummary(node_, json.Console)).at(0);
  EXPECT_EQ(first, std::string("schema 1 2:240/500 ") + c.Attention) << json.Console;
  EXPECT_EQ(json.ExitCode, std::string(c.Attention) == "False" ? 0 : 13);
}

const tNeedCase kNeedCases[] = {
    {"nothing", "", false, false, -1, "False"},
    {"a file in BAD", "", true, false, -1, "True bad"},
    {"a queue of three days, 2 allowed", "STATUSQUEUEDAYS=2", false, true, -1, "True queue"},
    {"a queue of three days, 7 allowed", "", false, true, -1, "False"},
    {"a queue of three days, no bound", "STATUSQUEUEDAYS=0", false, true, -1, "False"},
    {"a semaphore of no named run, a day old", "", false, false, 25, "True semaphore"},
    {"a semaphore of no named run, an hour old", "", false, false, 1, "False"},
    {"all of them", "STATUSQUEUEDAYS=1", true, true, 30, "True bad queue semaphore"},
};
INSTANTIATE_TEST_SUITE_P(Cases, StatusNeeds, ::testing::ValuesIn(kNeedCases));

// Every regular file below the root, dot names included, with its bytes;
// but the standard input that each run of the harness gets there.
std::map<std::string, std::string> AllFiles(const tScratchNode& node) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(node.Root())) {
    const std::string relative = fs::relative(entry.path(), node.Root()).string();
    if (entry.is_regular_file() && relative != ".stdin") files[relative] = node.Read(relative);
  }
  return files;
}

TEST_F(StatusTest, BesideARunningTossTakesNoSemaphoreAndChangesNothing) {
  // The toss stops in the area's EXEC until the test lets it go on.
  const std::string hook = node_.At("hook.sh").string();
  node_.Write("hook.sh", "#!/bin/sh\n: > '" + node_.At("started").string() + "'\nwhile [ ! -e '" +
                             node_.At("go").string() + "' ]; do sleep 0.05; done\n");
  fs::permissions(node_.At("hook.sh"), fs::perms::owner_all);
  std::string cfg = ReplaceLine(TossConfig(), "PATH=C:\\FIDO\\FILES\\FILES",
                                "PATH=C:\\FIDO\\FILES\\FILES\nEXEC=" + hook + " %F");
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(cfg, "CREATEDIRS=Y", "CREATEDIRS=Y\nREMOVESTALEBSY=Yes"));
  DropTic(node_, {.Name = "files.tic"});
  DropTic(node_, {.Name = "later.tic", .File = "later.zip"});
  SetAge(node_, "fido/inbound/files.tic", std::chrono::minutes(5));
  tRunResult toss;
  std::thread running([&] { toss = node_.Run({"TOSS"}); });
  for (int i = 0; i < 1000 && !node_.Exists("started"); ++i) usleep(10000);
  ASSERT_TRUE(node_.Exists("started"));
  // A directory that CREATEDIRS would make for any other run.
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(node_.Read("fido/kelvane.cfg"), "BAD=", "BAD=C:\\FIDO\\NEWBAD"));
  const std::map<std::string, std::string> before = AllFiles(node_);

  const tRunResult status = node_.Run({"STATUS"});
  const tRunResult json = node_.Run({"STATUS", "--json"});
  std::map<std::string, std::string> after = AllFiles(node_);
  (void)std::ofstream(node_.At("go"));
  running.join();

  EXPECT_EQ(status.ExitCode, 0) << status.Console;
  EXPECT_THAT(status.Console, Not(HasSubstr("aborting")));
  EXPECT_THAT(status.Console, HasSubstr("Semaphore: held by process "));
  EXPECT_THAT(status.Console, HasSubstr(", running\n"));
  EXPECT_EQ(json.ExitCode, 0);
  EXPECT_THAT(JsonSummary(node_, json.Console), HasSubstr("\nsemaphore held "));
  EXPECT_FALSE(node_.Exists("fido/NEWBAD"));
  // The log only grew, by the lines of the two runs; all else is as it was.
  const std::string log = "fido/KELVANE.LOG";
  ASSERT_EQ(after[log].substr(0, before.at(log).size()), before.at(log));
  for (const tLogLine& line : LogLines(after[log].substr(before.at(log).size()))) {
    const std::string& text = line.Text;
    if (text.starts_with("begin, ") || text.starts_with("end, ") || text.starts_with("  at ")) {
      continue;
    }
    if (text.starts_with("  hint: ")) {
      EXPECT_EQ(text,
                "  hint: BAD in [GENERAL] names it: the next run of another command creates it");
      continue;
    }
    EXPECT_EQ(text, "badfiles-directory \"C:\\FIDO\\NEWBAD\" does not exist!");
  }
  after[log] = before.at(log);
  EXPECT_EQ(after, before);
  EXPECT_EQ(toss.ExitCode, 0) << toss.Console;
  EXPECT_TRUE(node_.Exists("fido/FILES/FILES/later.zip"));
}

}  // namespace
}  // namespace kv::test
