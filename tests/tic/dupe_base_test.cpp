/*
 * Exercises the dupe base at three levels: the record codec on byte strings, tDupeBase on a file
 * in memory, and tDupeIndex on bare hashes. The fixture makes the directory, the log and the
 * config; a test writes a base, creates a tDupeBase on it, asks IsDupe or calls AddDupe, then
 * checks answers, log lines and stored bytes. Faults come in by handing tDupeBase the faulty
 * platform, which wraps the memory platform that the checks read. A second tDupeBase on the same
 * file stands for the next run.
 */
#include "tic/dupe_base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "tic/log_lines.h"
#include "util/address.h"

namespace kv {
namespace {

using namespace std::string_literals;

constexpr std::string_view kDupeFile = "C:\\KV\\KELVANE.DUP";
constexpr std::string_view kLogFile = "C:\\KV\\KV.LOG";

// Area "ABC" (37 bytes of padding, not all zero: they do not count), file
// "foo.zip", CRC 12345678, time -2.
const std::string kGolden = "\003ABC"s + std::string(36, '\0') + "x" + "\007foo.zip" +
                            std::string(23, '\0') + "\x78\x56\x34\x12\xFE\xFF\xFF\xFF"s;

tTic MakeTic(std::string_view area, std::string_view file, uint32_t crc) {
  tTic tic;
  tic.Area = area;
  tic.File = file;
  tic.Crc = crc;
  return tic;
}

// Uses the encoder under test, so comparing against it checks content and placement but not the
// layout, which the hand-written bytes of kGolden and of the first-record test pin down.
std::string Record(std::string_view area, std::string_view file, uint32_t crc, int32_t time = 0) {
  std::string out;
  EncodeDupeRecord({std::string(area), std::string(file), crc, time}, out);
  return out;
}

TEST(DupeRecord, GoldenBytesAndRoundTrip) {
  // A record is 80 bytes: a length byte and 40 for the area, a length byte and 30 for the file,
  // then CRC and time, four bytes each, low byte first. In kGolden 1+3+36+1 fills the area field
  // and 1+7+23 the file field, so the CRC starts at byte 72 and the time at 76.
  ASSERT_EQ(kGolden.size(), kDupeRecSize);
  tDupeRecord rec;
  ASSERT_TRUE(DecodeDupeRecord(kGolden, rec));
  EXPECT_EQ(rec.Area, "ABC");
  EXPECT_EQ(rec.File, "foo.zip");
  EXPECT_EQ(rec.Crc, 0x12345678u);
  EXPECT_EQ(rec.Time, -2);

  std::string encoded;
  EncodeDupeRecord(rec, encoded);
  // Byte 40 is the last of the area field and holds the 'x' beyond the three counted characters.
  // Decoding drops it, so encoding again cannot bring it back.
  std::string clean = kGolden;
  clean[40] = '\0';  // the encoder fills with zeros
  EXPECT_EQ(encoded, clean);

  EXPECT_FALSE(DecodeDupeRecord(std::string_view(kGolden).substr(0, 79), rec));
}

TEST(DupeRecord, LongTextsAreCutToTheirFields) {
  // 45 characters are cut to 40 and 35 to 30, and the length bytes hold the cut lengths. Finding
  // the CRC at byte 72 shows that nothing spilled into the next field.
  std::string out = Record(std::string(45, 'A'), std::string(35, 'f'), 1);
  ASSERT_EQ(out.size(), kDupeRecSize);
  EXPECT_EQ(out[0], '\x28');   // 40
  EXPECT_EQ(out[41], '\x1E');  // 30
  EXPECT_EQ(out.substr(72, 4), "\x01\x00\x00\x00"s);
}

class DupeBase : public ::testing::Test {
 protected:
  // The checks are EXPECTs because an ASSERT returns from its function, which a constructor does
  // not allow.
  DupeBase() {
    config_.DupeFile = kDupeFile;
    config_.Addresses = {ParseAddress("2:5020/1"), ParseAddress("2:5020/1.5")};
    EXPECT_TRUE(mem_.MakeDirs("C:\\KV"));
    EXPECT_TRUE(log_.OpenLog(kLogFile, "KV", "test"));
  }

  std::vector<std::string> LogLines() { return test::LogLines(mem_, kLogFile); }

  void WriteBase(const std::string& bytes) { ASSERT_TRUE(mem_.WriteFile(kDupeFile, bytes)); }
  // The text for a missing file is nine bytes long, so it cannot pass for an empty base or for
  // whole records.
  std::string Base() { return mem_.ReadFile(kDupeFile).value_or("<missing>"); }

  tMemPlatform mem_;
  tFaultyPlatform faulty_{mem_};
  tLog log_{mem_};
  tConfig config_;
};

TEST_F(DupeBase, NoBaseIsNoDupeAndTheFirstRecordCreatesIt) {
  mem_.SetNow(1700000000);  // the fake's local clock is UTC
  tDupeBase base(mem_, log_, config_);
  tTic tic = MakeTic("ABC", "foo.zip", 0xCAFEBABE);
  EXPECT_FALSE(base.IsDupe(tic));
  EXPECT_FALSE(mem_.Exists(kDupeFile));

  EXPECT_EQ(base.AddDupe(tic), kErrOk);
  // 1700000000 is 0x6553F100, stored as 00 F1 53 65. The s suffix keeps the zero byte in the
  // literal; a conversion from a plain C string would end there.
  const std::string expected = "\003ABC"s + std::string(37, '\0') + "\007foo.zip" +
                               std::string(23, '\0') + "\xBE\xBA\xFE\xCA\x00\xF1\x53\x65"s;
  EXPECT_EQ(Base(), expected);
  EXPECT_TRUE(base.IsDupe(tic));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DupeBase, MatchesAreaFileAndCrcIgnoringCase) {
  WriteBase(Record("ABC", "foo.zip", 0x1234) + Record("def", "BAR.ARJ", 0x5678));
  // The misses change one part of a stored record or mix two: area DEF with the file and CRC of
  // the ABC record is no match, and neither is a text one character shorter or longer.
  struct {
    std::string_view area, file;
    uint32_t crc;
    bool dupe;
  } cases[] = {
      {"ABC", "foo.zip", 0x1234, true},
      {"abc", "FOO.ZIP", 0x1234, true},
      {"DEF", "bar.arj", 0x5678, true},
      {"XYZ", "foo.zip", 0x1234, false},  // same file and CRC, another area
      {"DEF", "foo.zip", 0x1234, false},
      {"ABC", "foo.zip", 0x1235, false},  // another CRC
      {"ABC", "foo.zi", 0x1234, false},
      {"ABCD", "foo.zip", 0x1234, false},
  };
  tDupeBase base(mem_, log_, config_);
  for (const auto& c : cases) {
    EXPECT_EQ(base.IsDupe(MakeTic(c.area, c.file, c.crc)), c.dupe) << c.area << " " << c.file;
  }
}

TEST_F(DupeBase, PathThroughThisSystemIsADupeWithoutReadingTheBase) {
  // The address is the text up to the first blank, or the whole entry if there is none, and a
  // later entry counts as well as the first. A domain in the entry does not prevent a match with a
  // configured address that has none.
  struct {
    std::vector<std::string> path;
    bool dupe;
  } cases[] = {
      {{"2:5020/1 1700000000 Tue Nov 14 22:13:20 2023 UTC"}, true},
      {{"2:5030/7 1700000000", "2:5020/1.5@fidonet 1700000001"}, true},
      {{"2:5020/1"}, true},            // no blank at all
      {{"5020/1 1700000000"}, false},  // no zone
      {{"2:5020/2 1700000000", "2:5020/1.6 1700000000"}, false},
      {{"1700000000 2:5020/1"}, false},
  };
  for (const auto& c : cases) {
    // A new object for each case, since one that had loaded its base would make no open to count.
    // There is no base file here, so a true answer can come from the path alone.
    tDupeBase base(faulty_, log_, config_);
    tTic tic = MakeTic("ABC", "foo.zip", 1);
    tic.Path = c.path;
    uint32_t opensBefore = faulty_.Calls(foOpen);
    EXPECT_EQ(base.IsDupe(tic), c.dupe) << c.path.front();
    if (c.dupe) {
      EXPECT_EQ(faulty_.Calls(foOpen), opensBefore) << c.path.front();
    }
  }
}

TEST_F(DupeBase, BaseIsReadOnceAndRemembersRecordsOfTheRun) {
  WriteBase(Record("ABC", "a.zip", 1) + Record("ABC", "b.zip", 2) + Record("ABC", "c.zip", 3));
  tDupeBase base(faulty_, log_, config_);
  // An append before any question must not count as having loaded the base: b.zip, stored earlier,
  // still has to be found below.
  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "early.zip", 9)), kErrOk);  // before the first question
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "early.zip", 9)));
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
    EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "d.zip", 4)));
  }
  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "d.zip", 4)), kErrOk);
  EXPECT_TRUE(base.IsDupe(MakeTic("abc", "D.ZIP", 4)));
  // Loading and both appends share one handle. The hits counted below are early.zip once, b.zip in
  // three rounds and d.zip once; the misses on d.zip read nothing back.
  EXPECT_EQ(faulty_.Calls(foOpen), 1u);   // one open for the run
  EXPECT_EQ(faulty_.Calls(foWrite), 2u);  // one write a record
  // One read of the base, then one of the record behind each of the 5 hits.
  EXPECT_EQ(faulty_.Calls(foRead), 1u + 5u);
  EXPECT_EQ(Base().size(), 5 * kDupeRecSize);

  tDupeBase nextRun(mem_, log_, config_);
  EXPECT_TRUE(nextRun.IsDupe(MakeTic("ABC", "d.zip", 4)));
  EXPECT_TRUE(nextRun.IsDupe(MakeTic("ABC", "early.zip", 9)));
}

TEST_F(DupeBase, IncompleteLastRecordIsIgnoredAndOverwritten) {
  WriteBase(Record("ABC", "a.zip", 1) + Record("ABC", "b.zip", 2) + std::string(50, 'x'));
  tDupeBase base(mem_, log_, config_);
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "a.zip", 1)));
  // Two questions but one line: the tail is noticed when the base is loaded, not at each lookup.
  EXPECT_EQ(LogLines(), std::vector<std::string>{
                            "2 Incomplete record at the end of \"C:\\KV\\KELVANE.DUP\" ignored"});

  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "c.zip", 3)), kErrOk);
  // The tail starts at byte 160. Written there, the new record covers the 50 stray bytes and ends
  // the file at 240; put at the old end it would start at 210, and later records would be out of
  // step.
  EXPECT_EQ(Base().size(), 3 * kDupeRecSize);
  tDupeBase nextRun(mem_, log_, config_);
  EXPECT_TRUE(nextRun.IsDupe(MakeTic("ABC", "c.zip", 3)));
  EXPECT_TRUE(nextRun.IsDupe(MakeTic("ABC", "a.zip", 1)));
}

TEST_F(DupeBase, ReadErrorKeepsWhatWasRead) {
  // Big enough to take more than one read; the TIC's record comes first.
  std::string bytes = Record("ABC", "first.zip", 1);
  for (int i = 0; i < 20000; ++i) bytes += Record("ABC", "x" + std::to_string(i), 7);
  WriteBase(bytes);
  // The second read fails, and just once, so the read that confirms first.zip works again.
  faulty_.FailOn(foRead, kErrDiskRead, 2);
  tDupeBase base(faulty_, log_, config_);
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "first.zip", 1)));
  EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "x19999", 7)));
  // The base is not known whole: the toss must not take a "no" for one.
  EXPECT_TRUE(base.Unreadable());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"1 Error reading \"C:\\KV\\KELVANE.DUP\"!",
                                                  "1   Error 100 (read error)"}));
}

TEST_F(DupeBase, BaseThatCannotBeOpenedOrReadBackIsUnreadable) {
  struct {
    tFaultOp op;
    int16_t code;
    bool unreadable;
  } cases[] = {
      {foOpen, kErrAccessDenied, true},
      {foOpen, kErrFileNotFound, false},  // no base yet: nothing was received
      {foRead, kErrDiskRead, true},
      {foSeek, kErrDiskRead, true},  // a candidate's record read back
  };
  for (const auto& c : cases) {
    WriteBase(Record("ABC", "a.zip", 1));
    faulty_.FailAlways(c.op, c.code, "KELVANE.DUP");
    tDupeBase base(faulty_, log_, config_);
    // The record is in the file in all four cases, yet the answer is no. Unreadable tells a
    // failure from a real miss, and it is asked second because the first question loads the base.
    EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "a.zip", 1))) << c.op;
    EXPECT_EQ(base.Unreadable(), c.unreadable) << c.op;
    faulty_.ClearFaults();
  }
}

TEST_F(DupeBase, WriteFailuresAreLogged) {
  struct {
    tFaultOp op;
    uint32_t times;  // 0: every call from the first on
    std::string message;
    bool remembered;
    std::vector<std::string> reading;  // logged when the base is read
  } cases[] = {
      {foOpen,
       0,
       "1 Couldn't open \"C:\\KV\\KELVANE.DUP\"!",
       false,
       {"1 Couldn't open \"C:\\KV\\KELVANE.DUP\"!", "1   Error 101 (disk full, or a write error)"}},
      {foWrite, 1, "1 Error writing to \"C:\\KV\\KELVANE.DUP\"!", false},
      {foClose, 1, "1 Couldn't close \"C:\\KV\\KELVANE.DUP\"!", true},  // at the end of the run
  };
  for (const auto& c : cases) {
    WriteBase(Record("ABC", "a.zip", 1));
    const size_t logged = LogLines().size();
    faulty_.FailOn(c.op, kErrDiskWrite, 1, c.times, "KELVANE.DUP");
    // A failing write still leaves 30 bytes in the file. Writes without a fault stay whole, as the
    // close case shows.
    faulty_.ShortWrites(30);
    {
      // The inner block destroys the object before the log is read, because a failed close is
      // reported on destruction.
      tDupeBase base(faulty_, log_, config_);
      EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
      // AddDupe's result and the next IsDupe must agree: a record that did not reach the file must
      // not be in the index either.
      EXPECT_EQ(base.AddDupe(MakeTic("ABC", "b.zip", 2)) == kErrOk, c.remembered) << c.message;
      EXPECT_EQ(base.IsDupe(MakeTic("ABC", "b.zip", 2)), c.remembered) << c.message;
    }
    faulty_.ClearFaults();
    faulty_.ShortWrites(0);
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(logged));
    std::vector<std::string> want = c.reading;
    want.push_back(c.message);
    EXPECT_EQ(lines, want) << c.message;
    // A write cut short leaves nothing of its record.
    EXPECT_EQ(Base().size(), (c.remembered ? 2 : 1) * kDupeRecSize) << c.message;
  }
}

TEST_F(DupeBase, RecordAfterAFailedWriteTakesItsPlace) {
  mem_.SetNow(1700000000);
  WriteBase(Record("ABC", "a.zip", 1) + std::string(50, 'x'));  // a killed run's tail
  tDupeBase base(faulty_, log_, config_);
  faulty_.FailOn(foWrite, kErrDiskWrite);
  faulty_.ShortWrites(30);
  // Before the first question; the caller hears of the failure.
  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "b.zip", 2)), kErrDiskWrite);
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "a.zip", 1)));
  // After it: the read moved the position.
  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "c.zip", 3)), kErrOk);
  faulty_.ShortWrites(0);
  // The file is 160 bytes: c.zip stands where b.zip would have, and nothing is left of the 50-byte
  // tail or of the 30 bytes from the failed write.
  EXPECT_EQ(Base(), Record("ABC", "a.zip", 1) + Record("ABC", "c.zip", 3, 1700000000));
  EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "c.zip", 3)));
}

TEST_F(DupeBase, ReadOnlyBaseIsReadAndEveryRecordLogged) {
  WriteBase(Record("ABC", "a.zip", 1));
  // The first open is refused, the second, for reading, succeeds, and those from the third on
  // fail. Both rules are set before the object makes its first open, or the counting would be off.
  faulty_.FailOn(foOpen, kErrAccessDenied, 1, 1, "KELVANE.DUP");  // read and write
  faulty_.FailOn(foOpen, kErrAccessDenied, 3, 0, "KELVANE.DUP");  // every later one
  tDupeBase base(faulty_, log_, config_);
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "a.zip", 1)));
  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "b.zip", 2)), kErrAccessDenied);
  EXPECT_EQ(base.AddDupe(MakeTic("ABC", "c.zip", 3)), kErrAccessDenied);
  EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
  const std::string line = "1 Couldn't open \"C:\\KV\\KELVANE.DUP\"!";
  // One line for each lost record, as each AddDupe tries to open again. The refused first open
  // logs nothing because the one for reading made up for it.
  EXPECT_EQ(LogLines(), (std::vector<std::string>{line, line}));
  EXPECT_EQ(Base().size(), kDupeRecSize);
}

// A hit is the record read back: a record that cannot be read is no hit.
TEST_F(DupeBase, UnreadableRecordIsNoDupe) {
  WriteBase(Record("ABC", "a.zip", 1) + Record("ABC", "b.zip", 2));
  tDupeBase base(faulty_, log_, config_);
  EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "x.zip", 9)));  // reads the base
  // Set after the load, so that it hits the read that confirms the candidate. It strikes once, and
  // the index keeps the entry, so asking again succeeds.
  faulty_.FailOn(foRead, kErrDiskRead);
  EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"1 Error reading \"C:\\KV\\KELVANE.DUP\"!"});
}

TEST_F(DupeBase, IndexTakesAtMost32BytesARecord) {
  constexpr uint32_t kRecords = 20000;
  constexpr uint32_t kAdded = 10000;  // makes the index grow during the run
  std::string bytes;
  for (uint32_t i = 0; i < kRecords; ++i) {
    bytes += Record("AREA" + std::to_string(i % 7), "f" + std::to_string(i), i);
  }
  WriteBase(bytes);
  tDupeBase base(mem_, log_, config_);
  EXPECT_FALSE(base.IsDupe(MakeTic("AREA0", "f1", 1)));  // f1 is in AREA1
  // The index is filled by the question above, so its size means something from here on. The
  // limits are 640000 bytes now and 960000 after the additions.
  EXPECT_LE(base.IndexBytes(), 32u * kRecords);
  for (uint32_t i = 0; i < kAdded; ++i) {
    EXPECT_EQ(base.AddDupe(MakeTic("NEW", "n" + std::to_string(i), i)), kErrOk);
  }
  EXPECT_LE(base.IndexBytes(), 32u * (kRecords + kAdded));
  for (uint32_t i = 0; i < kRecords; ++i) {
    // Asked in the other case than stored. ASSERT stops at the first miss instead of reporting up
    // to 20000 of them.
    ASSERT_TRUE(base.IsDupe(MakeTic("area" + std::to_string(i % 7), "F" + std::to_string(i), i)));
  }
  for (uint32_t i = 0; i < kAdded; ++i) {
    ASSERT_TRUE(base.IsDupe(MakeTic("NEW", "n" + std::to_string(i), i)));
    ASSERT_FALSE(base.IsDupe(MakeTic("NEW", "n" + std::to_string(i), i + 1)));
  }
}

TEST(DupeIndex, OffersEveryEntryOfATagUntilOneMatches) {
  constexpr uint64_t kShared = 0x1234567800000042;
  tDupeIndex index;
  for (uint32_t r = 0; r < 2000; ++r) {
    // Every tenth record shares one hash; the others spread (and grow the table).
    index.Insert(r % 10 == 0 ? kShared : (uint64_t{r} * 0x9E3779B97F4A7C15), r);
  }
  EXPECT_EQ(index.Size(), 2000u);
  std::vector<uint32_t> offered;
  // A callback that returns false makes Find go on to the next candidate; true ends the search and
  // becomes its result.
  EXPECT_FALSE(index.Find(kShared, [&](uint32_t r) {
    offered.push_back(r);
    return false;
  }));
  // The order of the offers does not matter, so they are sorted before comparing. Records 0, 10,
  // 20 and so on share the hash, 200 of the 2000.
  std::sort(offered.begin(), offered.end());
  std::vector<uint32_t> expected;
  for (uint32_t r = 0; r < 2000; r += 10) expected.push_back(r);
  EXPECT_EQ(offered, expected);
  EXPECT_TRUE(index.Find(kShared, [](uint32_t r) { return r == 1230; }));
  EXPECT_TRUE(index.Find(uint64_t{7} * 0x9E3779B97F4A7C15, [](uint32_t r) { return r == 7; }));
  // Same first slot, another tag: no candidate at all.
  EXPECT_FALSE(index.Find(kShared ^ (uint64_t{1} << 63), [](uint32_t) { return true; }));
}

}  // namespace
}  // namespace kv
