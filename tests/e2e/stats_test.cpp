// The statistics file of a node: TOSS, PACK and HATCH add what they did to
// the day's records of each area and link, MAINT folds old days into months,
// STATS reads them back as text, JSON and an OpenMetrics file that the
// Prometheus client's strict parser reads; a node without STATSFILE keeps
// none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <map>

#include "context/stats_file.h"
#include "e2e/toss_node.h"
#include "util/dates.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

constexpr const char* kStatsPath = "fido/kelvane.sta";
constexpr const char* kPromPath = "fido/metrics.prom";

std::string StatsConfig() {
  return ReplaceLine(TossConfig(), "MAXDUPEAGE=30",
                     "MAXDUPEAGE=30\nSTATSFILE=C:\\FIDO\\kelvane.sta\n"
                     "STATSPROMFILE=C:\\FIDO\\metrics.prom\nSTATSDAYS=30\nSTATSMONTHS=3");
}

// Paula packs her files with ZIP.
std::string PackingStatsConfig() {
  return ReplaceLine(StatsConfig(), "MAIL=HOLD", "MAIL=HOLD\nPACKFILES=Y\nPACKER=1") +
         "[PACKER]\nPACKER=1,ZIP,zip -j -q %A -@ < %F\n";
}

std::vector<tStatsRecord> ReadRecords(const tScratchNode& node) {
  std::vector<tStatsRecord> records;
  EXPECT_TRUE(DecodeStatsFile(node.Read(kStatsPath), records));
  return records;
}

// Every record's figures summed per area and link.
std::map<std::string, tStatsCounts> Sums(const tScratchNode& node) {
  std::map<std::string, tStatsCounts> sums;
  for (const tStatsRecord& rec : ReadRecords(node)) sums[rec.Name].Add(rec.Counts);
  return sums;
}

// The Debian interpreter, which has Debian's Python modules, when there is one.
std::string PythonProgram() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// What a Python snippet prints about the file (json, prometheus_client).
std::string Python(const tScratchNode& node, const std::string& script) {
  node.Write("check.py", script);
  return CommandOutput("cd '" + node.Root().string() + "' && " + PythonProgram() +
                       " check.py 2>&1");
}

bool HavePrometheusParser() {
  return CommandOutput(PythonProgram() +
                       " -c 'import prometheus_client.openmetrics.parser; print(1)' "
                       "2>/dev/null") == "1\n";
}

tStatsCounts Want(uint32_t received, uint32_t placed, uint64_t placedBytes, uint32_t forwarded,
                  std::map<uint8_t, uint32_t> rejected = {}, uint32_t hatched = 0,
                  uint32_t packed = 0) {
  tStatsCounts c;
  c.ReceivedFiles = received;
  c.PlacedFiles = placed;
  c.PlacedBytes = placedBytes;
  c.ForwardedFiles = forwarded;
  c.HatchedFiles = hatched;
  c.PackedFiles = packed;
  for (const auto& [reason, count] : rejected) c.Rejected[reason - 1] = count;
  return c;
}

// The figures compared without the byte counts that follow from the files.
void ExpectCounts(const tStatsCounts& got, const tStatsCounts& want, const std::string& what) {
  EXPECT_EQ(got.ReceivedFiles, want.ReceivedFiles) << what;
  EXPECT_EQ(got.PlacedFiles, want.PlacedFiles) << what;
  EXPECT_EQ(got.PlacedBytes, want.PlacedBytes) << what;
  EXPECT_EQ(got.ForwardedFiles, want.ForwardedFiles) << what;
  EXPECT_EQ(got.HatchedFiles, want.HatchedFiles) << what;
  EXPECT_EQ(got.PackedFiles, want.PackedFiles) << what;
  EXPECT_EQ(got.Rejected, want.Rejected) << what;
}

TEST(StatsE2E, TossPackAndHatchRunsAddUpPerAreaAndLink) {
  if (!HaveProgram("zip")) GTEST_SKIP() << "zip is not installed";
  tScratchNode node;
  node.Write("fido/kelvane.cfg", PackingStatsConfig());
  node.Write("upload/new.txt", "hatched file\r\n");
  const std::string harry = "2:240/1";
  const std::string paula = "2:240/500.7";
  const std::string otto = "2:240/2";
  struct tStep {
    const char* What;
    std::vector<tTicDrop> Drops;
    std::vector<std::string> Command;
    std::map<std::string, tStatsCounts> After;  // summed over the runs so far
  } steps[] = {
      {"a toss of a good TIC and two rejected ones",
       {{},
        {.Name = "test0002.tic", .File = "pw.zip", .Pw = "WRONG"},
        {.Name = "test0003.tic", .File = "crc.zip", .WithCrc = false, .Extra = {"Crc 12345678"}}},
       {"TOSS"},
       {{"FILES", Want(3, 1, 14, 2, {{6, 1}, {2, 1}})},
        {harry, Want(3, 1, 14, 0, {{6, 1}, {2, 1}})},
        {paula, Want(0, 0, 0, 1)},
        {otto, Want(0, 0, 0, 1)}}},
      {"the same file again is a dupe",
       {{.Name = "test0004.tic"}},
       {"TOSS"},
       {{"FILES", Want(4, 1, 14, 2, {{6, 1}, {2, 1}, {8, 1}})},
        {harry, Want(4, 1, 14, 0, {{6, 1}, {2, 1}, {8, 1}})},
        {paula, Want(0, 0, 0, 1)},
        {otto, Want(0, 0, 0, 1)}}},
      {"PACK puts Paula's file into her archive",
       {},
       {"PACK"},
       {{"FILES", Want(4, 1, 14, 2, {{6, 1}, {2, 1}, {8, 1}})},
        {harry, Want(4, 1, 14, 0, {{6, 1}, {2, 1}, {8, 1}})},
        {paula, Want(0, 0, 0, 1, {}, 0, 1)},
        {otto, Want(0, 0, 0, 1)}}},
      {"HATCH counts for the area, the toss of its TIC as from us",
       {},
       {"HATCH", "File=C:\\UPLOAD\\new.txt", "Area=FILES"},
       {{"FILES", Want(4, 1, 14, 2, {{6, 1}, {2, 1}, {8, 1}}, 1)},
        {harry, Want(4, 1, 14, 0, {{6, 1}, {2, 1}, {8, 1}})},
        {paula, Want(0, 0, 0, 1, {}, 0, 1)},
        {otto, Want(0, 0, 0, 1)}}},
  };
  for (const tStep& step : steps) {
    for (const tTicDrop& drop : step.Drops) DropTic(node, drop);
    const tRunResult run = node.Run(step.Command);
    ASSERT_EQ(run.ExitCode, 0) << step.What << run.Console << node.Read("fido/KELVANE.LOG");
    const std::map<std::string, tStatsCounts> sums = Sums(node);
    EXPECT_EQ(sums.size(), step.After.size()) << step.What;
    for (const auto& [name, want] : step.After) {
      ASSERT_TRUE(sums.count(name)) << step.What << ": " << name;
      ExpectCounts(sums.at(name), want, std::string(step.What) + ": " + name);
    }
  }
  EXPECT_EQ(Sums(node).at(paula).PackedBytes, 14u);
  EXPECT_EQ(Sums(node).at("FILES").HatchedBytes, 14u);
  EXPECT_EQ(ReadRecords(node).size(), 4u) << "one record a day for each area and link";

  // The text: a line for each area and link, the rejects by reason.
  tRunResult text = node.Run({"STATS", "3"});
  ASSERT_EQ(text.ExitCode, 0) << text.Console;
  EXPECT_THAT(text.Console, HasSubstr("Last 3 days ("));
  EXPECT_THAT(text.Console, HasSubstr("Last 3 weeks ("));
  EXPECT_THAT(text.Console, HasSubstr("Last 3 months ("));
  EXPECT_THAT(text.Console, HasSubstr("FILES rejected: CRC-Error 1, Wrong password 1, Dupe 1"));
  EXPECT_THAT(text.Console, HasSubstr("  2:240/500.7              "));

  // The JSON document, read by a JSON parser.
  tRunResult json = node.Run({"STATS", "--json"});
  ASSERT_EQ(json.ExitCode, 0) << json.Console;
  node.Write("stats.json", json.Console.substr(json.Console.find("\n{\n") + 1));
  EXPECT_EQ(Python(node, R"(import json
d = json.load(open("stats.json"))
w = {x["window"]: x for x in d["windows"]}
a = {x["name"]: x for x in w["days"]["areas"]}["FILES"]
l = {x["name"]: x for x in w["months"]["links"]}["2:240/500.7"]
print(d["schema"], d["version"], sorted(w), w["days"]["count"], a["received"]["files"],
      a["placed"]["bytes"], a["rejected"]["total"], a["rejected"]["dupe"], a["dupes"],
      a["hatched"]["files"], l["packed"]["files"], l["forwarded"]["bytes"])
)"),
            "kelvane-stats 1 ['days', 'months', 'weeks'] 7 4 14 3 1 1 1 1 14\n");

  // The OpenMetrics file, written by its own run and read by the strict parser.
  ASSERT_EQ(node.Run({"STATS", "--prometheus"}).ExitCode, 0);
  const std::string prom = node.Read(kPromPath);
  EXPECT_TRUE(prom.ends_with("\n# EOF\n"));
  EXPECT_FALSE(node.Exists(std::string(kPromPath) + "$")) << "replaced by one rename";
  if (!HavePrometheusParser()) GTEST_SKIP() << "python3-prometheus-client is not installed";
  EXPECT_EQ(Python(node, R"(from prometheus_client.openmetrics import parser
s = {}
for f in parser.text_string_to_metric_families(open("fido/metrics.prom").read()):
    assert f.type == "gauge", f.name
    for m in f.samples:
        s[(m.name, tuple(sorted(m.labels.items())))] = m.value
print(s[("kelvane_area_rejected_files",
         (("area", "FILES"), ("reason", "password"), ("window", "1d")))],
      s[("kelvane_link_packed_files", (("link", "2:240/500.7"), ("window", "7d")))],
      s[("kelvane_area_placed_bytes", (("area", "FILES"), ("window", "30d")))],
      len([k for k in s if k[0] == "kelvane_stats_written_timestamp_seconds"]))
)"),
            "1 1 14 1\n");
}

TEST(StatsE2E, NoStatisticsWithoutStatsFile) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", TossConfig());
  DropTic(node, {});
  ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0);
  EXPECT_FALSE(node.Exists(kStatsPath));
  tRunResult stats = node.Run({"STATS"});
  EXPECT_EQ(stats.ExitCode, 3);
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"),
              HasSubstr("No statistics are kept: set STATSFILE=<file> in [GENERAL]"));
}

// Today as the node's runs see it, `back` days before.
tDateTime DaysBack(int32_t back) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const tYmd ymd =
      JulianToDate(DateToJulian(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - back);
  return tDateTime{static_cast<uint16_t>(ymd.Year), static_cast<uint16_t>(ymd.Month),
                   static_cast<uint16_t>(ymd.Day)};
}

tStatsRecord DayRecord(int32_t back, uint32_t received) {
  const tDateTime day = DaysBack(back);
  tStatsRecord rec{
      spDay,   skArea, day.Year, static_cast<uint8_t>(day.Month), static_cast<uint8_t>(day.Day),
      "FILES", {}};
  rec.Counts.ReceivedFiles = received;
  return rec;
}

TEST(StatsE2E, MaintFoldsOldDaysAndDropsOldMonths) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", StatsConfig());
  // STATSDAYS=30, STATSMONTHS=3: 5 days back stays a day, 45 days back is
  // folded into its month, 200 days back goes.
  const std::vector<tStatsRecord> before = {DayRecord(200, 1), DayRecord(45, 2), DayRecord(5, 4)};
  node.Write(kStatsPath, EncodeStatsFile(before));
  tRunResult run = node.Run({"MAINT"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  const std::vector<tStatsRecord> after = ReadRecords(node);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].Period, spMonth);
  EXPECT_EQ(after[0].Month, before[1].Month);
  EXPECT_EQ(after[0].Counts.ReceivedFiles, 2u);
  EXPECT_EQ(after[1], before[2]);
  EXPECT_THAT(node.Read("fido/KELVANE.LOG"),
              HasSubstr("folded 2 day records older than 30 days into months, dropped 1 month "
                        "records older than 3 months"));
  // Nothing left to fold: the file stays as it is.
  const std::string folded = node.Read(kStatsPath);
  ASSERT_EQ(node.Run({"MAINT"}).ExitCode, 0);
  EXPECT_EQ(node.Read(kStatsPath), folded);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// 20 areas, 10 links: link k sends into every area and receives the areas
// whose number ends in k - 1, so each accepted file goes to one link.
std::string BigNodeConfig() {
  std::string config = ReplaceLine(StatsConfig(), "LogLevel=5", "LogLevel=3");
  config = config.substr(0, config.find("[FILEAREAS]"));
  config += "[FILEAREAS]\n";
  for (int area = 1; area <= 20; ++area) {
    const std::string tag = "AREA" + std::to_string(area);
    config += "AREA=" + tag + "\nPATH=C:\\FIDO\\FILES\\" + tag +
              "\nADDR=2:240/500\n"
              "FLAGS=CRC,DUPE\n";
  }
  config += "[USER]\n";
  for (int link = 1; link <= 10; ++link) {
    const std::string n = std::to_string(link);
    config += "USER=Link " + n + "\nADDR=2:240/" + n + "\nPWD=P" + n + "\nACTIVE=Y\n";
    for (int area = 1; area <= 20; ++area) {
      config += "AREA=AREA" + std::to_string(area) + (area % 10 == link - 1 ? ",RS\n" : ",S\n");
    }
  }
  return config + "[MGRNAMES]\nMGRNAME=FileFix\n";
}

// How many lines of the log hold the text.
size_t LogCount(const std::string& log, const std::string& text) {
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

// A toss of 10,000 TICs, some rejected for three reasons, then 100 dupes:
// the figures add up to what the TICs were and to what the log says.
TEST(StatsE2E, TenThousandTicsAddUpToTheLog) {
  tScratchNode node;
  node.Write("fido/kelvane.cfg", BigNodeConfig());
  constexpr int kTics = 10000;
  std::map<std::string, tStatsCounts> want;
  auto drop = [&](int i, const std::string& name, uint8_t reason) {
    const int area = i % 20 + 1;
    const int link = i % 10 + 1;
    tTicDrop tic{.Name = name + ".tic",
                 .Area = "AREA" + std::to_string(area),
                 .File = "f" + std::to_string(i) + ".zip",
                 .Content = "content " + std::to_string(i),
                 .From = "2:240/" + std::to_string(link),
                 .Pw = "P" + std::to_string(link)};
    if (reason == 6) tic.Pw = "WRONG";
    if (reason == 2) {
      tic.WithCrc = false;
      tic.Extra = {"Crc 12345678"};
    }
    if (reason == 3) tic.Area = "NOWHERE";
    DropTic(node, tic);
    for (const std::string& key : {tic.Area, tic.From}) {
      tStatsCounts& c = want[key];
      ++c.ReceivedFiles;
      c.ReceivedBytes += tic.Content.size();
      if (reason != 0) {
        ++c.Rejected[reason - 1];
        continue;
      }
      ++c.PlacedFiles;
      c.PlacedBytes += tic.Content.size();
    }
    // The area's receiving link gets it.
    if (reason == 0) {
      const std::string receiver = "2:240/" + std::to_string((area % 10) + 1);
      if (receiver != tic.From) {
        ++want[tic.Area].ForwardedFiles;
        ++want[receiver].ForwardedFiles;
      }
    }
  };
  for (int i = 0; i < kTics; ++i) {
    const uint8_t reason = i % 50 == 7 ? 6 : i % 70 == 11 ? 2 : i % 90 == 13 ? 3 : 0;
    drop(i, "t" + std::to_string(i), reason);
  }
  tRunResult toss = node.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;
  // The same files again: dupes.
  for (int i = 0; i < 100; ++i) drop(i * 20, "d" + std::to_string(i), 8);
  toss = node.Run({"TOSS"});
  ASSERT_EQ(toss.ExitCode, 0) << toss.Console;

  const std::map<std::string, tStatsCounts> sums = Sums(node);
  for (const auto& [name, c] : want) {
    ASSERT_TRUE(sums.count(name)) << name;
    ExpectCounts(sums.at(name), c, name);
    EXPECT_EQ(sums.at(name).ReceivedBytes, c.ReceivedBytes) << name;
  }
  EXPECT_EQ(sums.size(), want.size());

  // What the log says: every TIC processed, the rejects by reason, each
  // link's forwards.
  const std::string log = node.Read("fido/KELVANE.LOG");
  uint64_t received = 0;
  std::array<uint64_t, kStatsReasons> rejected{};
  for (const auto& [name, c] : sums) {
    if (name.rfind("2:", 0) == 0) {
      const std::string link = name.substr(name.find('/') + 1);
      EXPECT_EQ(c.ForwardedFiles, LogCount(log, "Forwarding to Link " + link + " (" + name + ")"))
          << name;
      continue;
    }
    received += c.ReceivedFiles;
    for (size_t r = 0; r < kStatsReasons; ++r) rejected[r] += c.Rejected[r];
  }
  EXPECT_EQ(received, LogCount(log, "Processing C:\\FIDO\\INBOUND\\"));
  for (const uint8_t reason : {2, 3, 6, 8}) {
    EXPECT_EQ(rejected[reason - 1], LogCount(log, "with ERROR #" + std::to_string(reason) + ":"))
        << int{reason};
  }
}

}  // namespace
}  // namespace kv::test
