// The maintenance purge of the dupe base: old records go, the rest stay in
// order, and the old base survives every failure whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "tic/dupe_base.h"
#include "tic/log_lines.h"

namespace kv {
namespace {

constexpr std::string_view kDupeFile = "C:\\KV\\KELVANE.DUP";
// The purge's temporary for kDupeFile, with the last letter of the name replaced by a dollar sign.
// The fault cases pick it out by this name.
constexpr std::string_view kTempFile = "C:\\KV\\KELVANE.DU$";
constexpr std::string_view kLogFile = "C:\\KV\\KV.LOG";
constexpr int32_t kNow = 1700000000;  // 2023-11-14 22:13:20
constexpr int32_t kDay = 86400;

std::string Record(std::string_view file, int32_t time) {
  std::string out;
  EncodeDupeRecord({"AREA", std::string(file), 0x1234, time}, out);
  return out;
}

// A dupe base on the in-memory host, with its log; each test gets a fresh one.
struct tPurgeWorld {
  tPurgeWorld() {
    config.DupeFile = kDupeFile;
    config.MaxDupeAge = 30;
    mem.SetNow(kNow);  // the fake's local clock is UTC
    EXPECT_TRUE(mem.MakeDirs("C:\\KV"));
    // The ID has to be the default of test::LogLines, which cuts 18 + 2 + 1 = 21 characters off
    // each line.
    EXPECT_TRUE(log.OpenLog(kLogFile, "KV", "test"));
  }
  void WriteBase(const std::string& bytes) { EXPECT_TRUE(mem.WriteFile(config.DupeFile, bytes)); }
  std::string Base() { return mem.ReadFile(config.DupeFile).value_or("<missing>"); }
  std::vector<std::string> LogLines() { return test::LogLines(mem, kLogFile); }
  void Purge() { kv::PurgeDupes(faulty, log, config); }

  // Declared ahead of faulty and log, which are built on it. The log takes mem rather than faulty,
  // so faults and call counts touch the purge's own file work and not the log's.
  tMemPlatform mem;
  tFaultyPlatform faulty{mem};
  tLog log{mem};
  tConfig config;
};

class PurgeDupes : public ::testing::Test, protected tPurgeWorld {};

// With kNow at 1700000000 and 30 days of 86400 seconds, the limit is 1697408000: limit.zip has
// just that time and stays, justold.zip has 1697407999 and goes.
TEST_F(PurgeDupes, DropsRecordsOlderThanTheAgeAndKeepsTheRestInOrder) {
  struct {
    const char* file;
    int32_t time;
    bool kept;
  } records[] = {
      {"old.zip", kNow - 31 * kDay, false},
      {"recent.zip", kNow - 29 * kDay, true},
      {"limit.zip", kNow - 30 * kDay, true},  // exactly MAXDUPEAGE days old
      {"justold.zip", kNow - 30 * kDay - 1, false},
      {"future.zip", kNow + 5 * kDay, true},  // a clock set back keeps its records
      {"epoch.zip", 0, false},
      {"today.zip", kNow, true},
  };
  std::string base;
  std::string expected;
  for (const auto& r : records) {
    base += Record(r.file, r.time);
    if (r.kept) expected += Record(r.file, r.time);
  }
  WriteBase(base);
  Purge();
  EXPECT_EQ(Base(), expected);
  EXPECT_FALSE(mem.Exists(kTempFile));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"3 Purged DupeBase"});
}

TEST_F(PurgeDupes, BaseWithNothingOldStaysIdenticalAndNothingIsLogged) {
  const std::string base = Record("a.zip", kNow - kDay) + Record("b.zip", kNow);
  WriteBase(base);
  // The purge only reads here. The one open counted below is that of the base; WriteBase and the
  // log use mem directly and add none.
  Purge();
  EXPECT_EQ(Base(), base);
  EXPECT_TRUE(LogLines().empty());
  // Not copied onto itself: no temporary made, the base not replaced.
  EXPECT_EQ(faulty.Calls(foOpen), 1u);
  EXPECT_EQ(faulty.Calls(foReplace), 0u);
}

TEST_F(PurgeDupes, IncompleteLastRecordIsDropped) {
  const std::string kept = Record("a.zip", kNow);
  // The record before the tail is new, so the 30 stray bytes alone make the purge rewrite the base
  // and log it.
  WriteBase(kept + std::string(30, 'x'));
  Purge();
  EXPECT_EQ(Base(), kept);
  EXPECT_EQ(LogLines(), std::vector<std::string>{"3 Purged DupeBase"});
}

TEST_F(PurgeDupes, LargeBaseIsCopiedAcrossManyReads) {
  std::string base;
  std::string expected;
  for (int i = 0; i < 30000; ++i) {
    // Every third record is 40 days old, so 10000 of the 30000 go; the others are at most 29999
    // seconds old, under nine hours, and stay.
    int32_t time = i % 3 == 0 ? kNow - 40 * kDay : kNow - i;
    base += Record("f" + std::to_string(i), time);
    if (i % 3 != 0) expected += Record("f" + std::to_string(i), time);
  }
  WriteBase(base);
  Purge();
  EXPECT_EQ(Base().size(), expected.size());
  // EXPECT_TRUE keeps a mismatch from printing both large strings.
  EXPECT_TRUE(Base() == expected);
}

TEST_F(PurgeDupes, NoBaseMakesNoFiles) {
  Purge();
  EXPECT_FALSE(mem.Exists(kDupeFile));
  EXPECT_FALSE(mem.Exists(kTempFile));
  EXPECT_TRUE(LogLines().empty());
}

// The purged line is logged ahead of a sync, close or replace error, so those cases expect two
// lines; a failed open, read or write gives the error alone.
TEST_F(PurgeDupes, EveryFailureLeavesTheOldBaseWhole) {
  struct {
    const char* what;
    tFaultOp op;
    uint32_t nth;
    std::string_view path;
    std::vector<std::string> log;
  } cases[] = {
      {"temporary not creatable",
       foOpen,
       1,
       "KELVANE.DU$",
       {"1 Error opening \"C:\\KV\\KELVANE.DU$\"!"}},
      {"read error", foRead, 1, "KELVANE.DUP", {"1 Error reading \"C:\\KV\\KELVANE.DUP\"!"}},
      {"disk full", foWrite, 1, "KELVANE.DU$", {"1 Error writing to \"C:\\KV\\KELVANE.DU$\"!"}},
      {"sync fails",
       foSync,
       1,
       "KELVANE.DU$",
       {"3 Purged DupeBase", "1 Error writing to \"C:\\KV\\KELVANE.DU$\"!"}},
      {"close fails",
       foClose,
       1,
       "KELVANE.DU$",
       {"3 Purged DupeBase", "1 Couldn't close \"C:\\KV\\KELVANE.DU$\"!"}},
      {"replace fails",
       foReplace,
       1,
       "",
       {"3 Purged DupeBase",
        "1 Couldn't rename \"C:\\KV\\KELVANE.DU$\" to \"C:\\KV\\KELVANE.DUP\"!"}},
  };
  const std::string base = Record("old.zip", 0) + Record("new.zip", kNow);
  for (const auto& c : cases) {
    // Each case needs a world of its own, or the log lines and the fault of the case before would
    // carry over.
    tPurgeWorld world;
    world.WriteBase(base);
    world.faulty.FailOn(c.op, kErrAccessDenied, c.nth, 1, c.path);
    world.Purge();
    EXPECT_EQ(world.Base(), base) << c.what;
    EXPECT_FALSE(world.mem.Exists(kTempFile)) << c.what;
    EXPECT_EQ(world.LogLines(), c.log) << c.what;
  }
}

// Putting a dollar sign for the last letter would give the base's own name here, and opening that
// as the temporary would destroy the records still to be read.
TEST_F(PurgeDupes, BaseNameEndingInDollarGetsATemporaryOfItsOwn) {
  config.DupeFile = "C:\\KV\\DUPES.$";
  const std::string base = Record("old.zip", 0) + Record("new.zip", kNow);
  ASSERT_TRUE(mem.WriteFile(config.DupeFile, base));
  Purge();
  EXPECT_EQ(mem.ReadFile(config.DupeFile), Record("new.zip", kNow));
}

}  // namespace
}  // namespace kv
