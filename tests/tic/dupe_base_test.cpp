#include "tic/dupe_base.h"

#include <gtest/gtest.h>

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

std::string Record(std::string_view area, std::string_view file, uint32_t crc, int32_t time = 0) {
  std::string out;
  EncodeDupeRecord({std::string(area), std::string(file), crc, time}, out);
  return out;
}

TEST(DupeRecord, GoldenBytesAndRoundTrip) {
  ASSERT_EQ(kGolden.size(), kDupeRecSize);
  tDupeRecord rec;
  ASSERT_TRUE(DecodeDupeRecord(kGolden, rec));
  EXPECT_EQ(rec.Area, "ABC");
  EXPECT_EQ(rec.File, "foo.zip");
  EXPECT_EQ(rec.Crc, 0x12345678u);
  EXPECT_EQ(rec.Time, -2);

  std::string encoded;
  EncodeDupeRecord(rec, encoded);
  std::string clean = kGolden;
  clean[40] = '\0';  // the encoder fills with zeros
  EXPECT_EQ(encoded, clean);

  EXPECT_FALSE(DecodeDupeRecord(std::string_view(kGolden).substr(0, 79), rec));
}

TEST(DupeRecord, LongTextsAreCutToTheirFields) {
  std::string out = Record(std::string(45, 'A'), std::string(35, 'f'), 1);
  ASSERT_EQ(out.size(), kDupeRecSize);
  EXPECT_EQ(out[0], '\x28');   // 40
  EXPECT_EQ(out[41], '\x1E');  // 30
  EXPECT_EQ(out.substr(72, 4), "\x01\x00\x00\x00"s);
}

class DupeBase : public ::testing::Test {
 protected:
  DupeBase() {
    config_.DupeFile = kDupeFile;
    config_.Addresses = {ParseAddress("2:5020/1"), ParseAddress("2:5020/1.5")};
    EXPECT_TRUE(mem_.MakeDirs("C:\\KV"));
    EXPECT_TRUE(log_.OpenLog(kLogFile, "KV", "test"));
  }

  std::vector<std::string> LogLines() { return test::LogLines(mem_, kLogFile); }

  void WriteBase(const std::string& bytes) { ASSERT_TRUE(mem_.WriteFile(kDupeFile, bytes)); }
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

  base.AddDupe(tic);
  const std::string expected = "\003ABC"s + std::string(37, '\0') + "\007foo.zip" +
                               std::string(23, '\0') + "\xBE\xBA\xFE\xCA\x00\xF1\x53\x65"s;
  EXPECT_EQ(Base(), expected);
  EXPECT_TRUE(base.IsDupe(tic));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(DupeBase, MatchesAreaFileAndCrcIgnoringCase) {
  WriteBase(Record("ABC", "foo.zip", 0x1234) + Record("def", "BAR.ARJ", 0x5678));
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
  base.AddDupe(MakeTic("ABC", "early.zip", 9));  // before the first question
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "early.zip", 9)));
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
    EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "d.zip", 4)));
  }
  base.AddDupe(MakeTic("ABC", "d.zip", 4));
  EXPECT_TRUE(base.IsDupe(MakeTic("abc", "D.ZIP", 4)));
  EXPECT_EQ(faulty_.Calls(foOpen), 3u);  // append, one read, append
  EXPECT_EQ(faulty_.Calls(foRead), 1u);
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
  EXPECT_EQ(LogLines(), std::vector<std::string>{
                            "2 Incomplete record at the end of \"C:\\KV\\KELVANE.DUP\" ignored"});

  base.AddDupe(MakeTic("ABC", "c.zip", 3));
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
  faulty_.FailOn(foRead, kErrDiskRead, 2);
  tDupeBase base(faulty_, log_, config_);
  EXPECT_TRUE(base.IsDupe(MakeTic("ABC", "first.zip", 1)));
  EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "x19999", 7)));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"1 Error reading \"C:\\KV\\KELVANE.DUP\"!"});
}

TEST_F(DupeBase, WriteFailuresAreLogged) {
  struct {
    tFaultOp op;
    std::string message;
    bool remembered;
  } cases[] = {
      {foOpen, "1 Couldn't open \"C:\\KV\\KELVANE.DUP\"!", false},
      {foWrite, "1 Error writing to \"C:\\KV\\KELVANE.DUP\"!", false},
      {foClose, "1 Couldn't close \"C:\\KV\\KELVANE.DUP\"!", true},
  };
  for (const auto& c : cases) {
    WriteBase(Record("ABC", "a.zip", 1));
    const size_t logged = LogLines().size();
    tDupeBase base(faulty_, log_, config_);
    EXPECT_FALSE(base.IsDupe(MakeTic("ABC", "b.zip", 2)));
    faulty_.FailOn(c.op, kErrDiskWrite, 1, 1, "KELVANE.DUP");
    base.AddDupe(MakeTic("ABC", "b.zip", 2));
    faulty_.ClearFaults();
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(logged));
    EXPECT_EQ(lines, std::vector<std::string>{c.message}) << c.message;
    EXPECT_EQ(base.IsDupe(MakeTic("ABC", "b.zip", 2)), c.remembered) << c.message;
  }
}

}  // namespace
}  // namespace kv
