// The statistics file's records: the layout field by field, a damaged file
// refused, a run's figures added to its day, and the folding of old days
// into months.
#include <gtest/gtest.h>

#include "context/stats_file.h"
#include "util/dates.h"

namespace kv {
namespace {

// Sets only the received figures, with the bytes derived from the files, so one number tells
// records apart in the tests below.
tStatsRecord Day(uint16_t year, uint8_t month, uint8_t day, uint8_t kind, std::string name,
                 uint32_t received) {
  tStatsRecord rec{spDay, kind, year, month, day, std::move(name), {}};
  rec.Counts.ReceivedFiles = received;
  // The product needs 64 bits: the layout test passes 0x01020304 files, about 16.9 million, which
  // gives some 16.9 billion bytes.
  rec.Counts.ReceivedBytes = received * 1000ull;
  return rec;
}

// A month record carries day 0, and its period is what marks it as a month.
tStatsRecord Month(uint16_t year, uint8_t month, uint8_t kind, std::string name,
                   uint32_t received) {
  tStatsRecord rec = Day(year, month, 0, kind, std::move(name), received);
  rec.Period = spMonth;
  return rec;
}

TEST(StatsFile, RecordsAreFixedSizeLittleEndianAndComeBackWhole) {
  // The bytes of each figure differ from one another, so a swapped byte order cannot pass.
  tStatsRecord rec = Day(2027, 1, 3, skLink, "2:240/1", 0x01020304);
  rec.Counts.PackedBytes = 0x1122334455667788ull;
  rec.Counts.Rejected[9] = 0xAABBCCDD;
  const std::string data = EncodeStatsFile({rec, Month(2026, 12, skArea, "FILES", 5)});
  ASSERT_EQ(data.size(), kStatsHeaderSize + 2 * kStatsRecordSize);
  // The length is given because the bytes include zeros, at which a plain literal would end.
  EXPECT_EQ(data.substr(0, 8), std::string("KVST\x01\x00\x93\x00", 8));
  const std::string first = data.substr(kStatsHeaderSize, kStatsRecordSize);
  // The year is stored low byte first: eb 07 is 0x07eb, which is 2027.
  EXPECT_EQ(first.substr(0, 6), std::string("\x01\x02\xeb\x07\x01\x03", 6));
  // A length byte stands before the name. The literal is split because a hex escape takes in all
  // hex digits that follow, so the 2 would become part of it.
  EXPECT_EQ(first.substr(6, 8), std::string("\x07"
                                            "2:240/1",
                                            8));
  // The name ends at byte 13, yet the figures start at 47: their place does not depend on its
  // length.
  EXPECT_EQ(first.substr(47, 4), "\x04\x03\x02\x01");                  // received files
  EXPECT_EQ(first.substr(99, 8), "\x88\x77\x66\x55\x44\x33\x22\x11");  // packed bytes
  EXPECT_EQ(first.substr(143, 4), "\xdd\xcc\xbb\xaa");                 // unlisted sender
  std::vector<tStatsRecord> back;
  ASSERT_TRUE(DecodeStatsFile(data, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], rec);
}

TEST(StatsFile, DamagedFilesAreRefused) {
  const std::string good = EncodeStatsFile({Day(2027, 1, 3, skArea, "A", 1)});
  std::vector<tStatsRecord> records;
  // In turn: the last byte missing, too short for a header, a wrong tag, and a changed number
  // after the tag.
  for (const std::string& bad :
       {good.substr(0, good.size() - 1), good.substr(0, 7), "XVST" + good.substr(4),
        good.substr(0, 4) + std::string("\x02\x00", 2) + good.substr(6)}) {
    EXPECT_FALSE(DecodeStatsFile(bad, records)) << bad.size();
  }
  // A header alone is a whole file with no records, not a damaged one.
  EXPECT_TRUE(DecodeStatsFile(good.substr(0, kStatsHeaderSize), records));
  EXPECT_TRUE(records.empty());
}

TEST(StatsFile, RunFiguresAddToTheirDay) {
  tRunStats run;
  run.Tossed("files", ParseAddress("2:240/1"), 100, 0);  // ignored: not enabled
  EXPECT_TRUE(run.Counts().empty());
  run.Enable();
  run.Tossed("files", ParseAddress("2:240/1"), 100, 0);
  // Counts as received but not as placed, and its name joins the record of "files" despite the
  // case.
  run.Tossed("FILES", ParseAddress("2:240/1"), 50, kStatsDupeReason);
  run.Forwarded("Files", ParseAddress("2:240/500.7"), 100);
  std::vector<tStatsRecord> records = {Day(2027, 1, 3, skArea, "FILES", 2)};
  MergeRunStats(records, run, tDateTime{2027, 1, 3});
  // Merging leaves the run's figures in place, so the same run can be added to a second day.
  MergeRunStats(records, run, tDateTime{2027, 1, 4});
  ASSERT_EQ(records.size(), 6u);  // FILES, 2:240/1 and the point, on two days
  const tStatsCounts& files = records[0].Counts;
  EXPECT_EQ(records[0].Name, "FILES");
  EXPECT_EQ(files.ReceivedFiles, 4u);
  // The record held 2000 bytes for its 2 files; the run adds 100 and 50.
  EXPECT_EQ(files.ReceivedBytes, 2150u);
  EXPECT_EQ(files.PlacedFiles, 1u);
  EXPECT_EQ(files.PlacedBytes, 100u);
  EXPECT_EQ(files.Dupes(), 1u);
  EXPECT_EQ(files.ForwardedFiles, 1u);
  EXPECT_EQ(records[2].Name, "2:240/500.7");
  EXPECT_EQ(records[2].Counts.ForwardedBytes, 100u);
  // Records are ordered by day first, so the second day starts after the three names of the first.
  EXPECT_EQ(records[3].Day, 4);
}

TEST(StatsFile, OldDaysFoldIntoMonthsAndOldMonthsGo) {
  struct tCase {
    const char* What;
    uint32_t KeepDays;
    uint32_t KeepMonths;
    std::vector<tStatsRecord> Before;
    std::vector<tStatsRecord> After;
    // Counts the day records taken away, not the months made: in the second case three days become
    // two month records.
    size_t Days;
    size_t Months;
  };
  // March 5 is exactly 10 days back and stays a day record. With 2 months kept January stays and
  // December goes.
  const tDateTime today{2027, 3, 15};
  const std::vector<tCase> cases = {
      {"young days stay",
       10,
       3,
       {Day(2027, 3, 5, skArea, "A", 1)},
       {Day(2027, 3, 5, skArea, "A", 1)},
       0,
       0},
      {"days of a month fold into one record, per name",
       10,
       3,
       {Day(2027, 2, 1, skArea, "A", 1), Day(2027, 2, 20, skArea, "A", 2),
        Day(2027, 2, 20, skLink, "2:240/1", 4), Day(2027, 3, 14, skArea, "A", 8)},
       {Month(2027, 2, skArea, "A", 3), Month(2027, 2, skLink, "2:240/1", 4),
        Day(2027, 3, 14, skArea, "A", 8)},
       3,
       0},
      {"a folded day adds to its month",
       10,
       3,
       {Month(2027, 1, skArea, "A", 5), Day(2027, 1, 31, skArea, "A", 1)},
       {Month(2027, 1, skArea, "A", 6)},
       1,
       0},
      {"months older than kept go, day records with them",
       10,
       2,
       {Month(2026, 12, skArea, "A", 5), Day(2026, 12, 31, skArea, "A", 1),
        Month(2027, 1, skArea, "A", 7)},
       {Month(2027, 1, skArea, "A", 7)},
       1,
       1},
  };
  for (const tCase& c : cases) {
    // Folding changes the list in place, and the case is const.
    std::vector<tStatsRecord> records = c.Before;
    const tStatsFolded folded = FoldStats(records, today, c.KeepDays, c.KeepMonths);
    // Compares order as well as content: the folded months must stand before the days that remain.
    EXPECT_EQ(records, c.After) << c.What;
    EXPECT_EQ(folded.Days, c.Days) << c.What;
    EXPECT_EQ(folded.Months, c.Months) << c.What;
  }
}

}  // namespace
}  // namespace kv
