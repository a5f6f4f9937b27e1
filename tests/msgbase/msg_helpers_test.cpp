// The file, date and text helpers that the message base formats share.
#include <gtest/gtest.h>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "util/crc32.h"

namespace kv {
namespace {

// Pins down the date, text and file helpers with worked values and injected faults. The date and
// text tests compare results with literals, with a fake platform only where the clock is read. The
// file tests share one set of in-memory files, reached directly through the inner platform or
// through a wrapper that can fail calls and counts them. Those counts run on across ClearFaults,
// so an expected count builds on the steps before it and reordering the steps changes it.
tDateTime Dt(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
  tDateTime dt;
  dt.Year = y;
  dt.Month = mo;
  dt.Day = d;
  dt.Hour = h;
  dt.Min = mi;
  dt.Sec = s;
  return dt;
}

// Day numbers and Unix times must agree with each other: 2451545 - 2440588 = 10957 days, and 10957
// * 86400 = 946684800. The value 1000000000 is 11574 whole days plus 6400 seconds, which is
// 01:46:40. The leap day goes there and back to catch an off-by-one around the end of February.
TEST(MsgDates, KnownDayNumbersAndUnixTimes) {
  EXPECT_EQ(JulianDay(1970, 1, 1), 2440588);
  EXPECT_EQ(JulianDay(2000, 1, 1), 2451545);  // the J2000 epoch day
  EXPECT_EQ(UnixFromDateTime(Dt(1970, 1, 1)), 0);
  EXPECT_EQ(UnixFromDateTime(Dt(2000, 1, 1)), 946684800);
  EXPECT_EQ(UnixFromDateTime(Dt(2001, 9, 9, 1, 46, 40)), 1000000000);
  tDateTime back = DateTimeFromUnix(1000000000);
  EXPECT_EQ(back.Year, 2001);
  EXPECT_EQ(back.Month, 9);
  EXPECT_EQ(back.Day, 9);
  EXPECT_EQ(back.Hour, 1);
  EXPECT_EQ(back.Min, 46);
  EXPECT_EQ(back.Sec, 40);
  tYmd leap = DateFromJulianDay(JulianDay(2024, 2, 29));
  EXPECT_EQ(leap.Year, 2024);
  EXPECT_EQ(leap.Month, 2);
  EXPECT_EQ(leap.Day, 29);
}

TEST(MsgDates, DosPackedDateTime) {
  // 2001-03-05 09:07:08: date word (21 << 9) | (3 << 5) | 5 = 0x2A65,
  // time word (9 << 11) | (7 << 5) | 4 = 0x48E4.
  uint32_t packed = PackDosDateTime(Dt(2001, 3, 5, 9, 7, 8));
  EXPECT_EQ(packed, 0x2A6548E4u);
  EXPECT_EQ(PackedToDateText(packed), "03-05-01");
  EXPECT_EQ(PackedToTimeText(packed), "09:07:08");
  // The round trip is exact only because the second is even: the time word counts in steps of two
  // seconds, so 8 is stored as 4, and an odd second could not come back.
  EXPECT_EQ(UnixFromPacked(packed), UnixFromDateTime(Dt(2001, 3, 5, 9, 7, 8)));
  tMemPlatform fs;
  fs.SetNow(UnixFromDateTime(Dt(2001, 3, 5, 9, 7, 8)));  // the fake's local time is UTC
  EXPECT_EQ(NowPacked(fs), packed);
}

// The one reading of a message's date text that every format stores from.
TEST(MsgDates, MessageDateAndTimeText) {
  // Two-digit years fall into a window from 1980 to 2079: "80" gives 1980 while "79" gives 2079.
  // Each field is judged alone, so in "3x-05-0" the month and year become 0 but the day is still
  // 5.
  struct {
    const char* date;
    const char* time;
    tDateTime want;
  } cases[] = {
      {"12-31-99", "23:59", Dt(1999, 12, 31, 23, 59)},
      {"01-03-27", "09:07", Dt(2027, 1, 3, 9, 7)},
      {"03-05-80", "00:00", Dt(1980, 3, 5)},
      {"03-05-79", "12:30:45", Dt(2079, 3, 5, 12, 30)},  // seconds are not read
      {" 3- 5-01", " 9: 7", Dt(2001, 3, 5, 9, 7)},       // a blank before a digit
      {"3x-05-0", "9", Dt(2000, 0, 5)},                  // no number, or cut short: 0
      {"", "", Dt(2000, 0, 0)},
  };
  for (const auto& c : cases) {
    const tDateTime got = MsgDateTime(c.date, c.time);
    // Both sides are compared as text, so a mismatch prints readable dates. The mask ends at the
    // minute, and its numeric fields also take the month and day 0 of the malformed cases.
    EXPECT_EQ(FormatDateTime(got, "YYYY-MM-DD HH:II"), FormatDateTime(c.want, "YYYY-MM-DD HH:II"))
        << c.date << " " << c.time;
  }
}

TEST(MsgDates, FormatDateTimeMasks) {
  struct {
    tDateTime dt;
    std::string_view mask, expected;
  } cases[] = {
      {Dt(2001, 3, 5), "MM-DD-YY", "03-05-01"},
      {Dt(2001, 3, 5, 9, 7), "HH:II", " 9:07"},
      {Dt(2001, 3, 5), "DD NNN YY  ", "05 Mar 01  "},
      {Dt(2001, 3, 5), "dd.mm.yyyy", "05.03.2001"},
      {Dt(2001, 12, 31, 23, 59, 58), "HH:II:SS", "23:59:58"},
      {Dt(2001, 3, 5), "DD/DD", "05/DD"},  // only the first occurrence
      {Dt(2001, 13, 5), "NNN", "???"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(c.dt, c.mask), c.expected) << c.mask;
  }
}

// The one writer and the one reader of the FMPT and TOPT lines that the
// *.MSG and Hudson formats keep points in.
TEST(MsgText, PointLines) {
  // The literal is split after \x01 because a hex escape takes every hex digit that follows:
  // joined, the F of FMPT would become part of the escape.
  EXPECT_EQ(PointLine("FMPT", 7),
            "\x01"
            "FMPT 7");
  EXPECT_EQ(PointLine("TOPT", 65535),
            "\x01"
            "TOPT 65535");
  // The keyword must open the line, in any case, and be followed by a blank or tab. The number may
  // end at the line's end, a blank or a semicolon, but not at a letter. An empty optional means no
  // point: 65536 no longer fits 16 bits and is refused rather than wrapped to 0.
  struct {
    const char* line;
    std::optional<uint16_t> point;
  } cases[] = {
      {"FMPT 7", 7},   {"fmpt 7", 7},         {"FmPt  12", 12},   {"FMPT\t3", 3},  {"FMPT 7;", 7},
      {"FMPT 7 x", 7}, {"FMPT 65535", 65535}, {"FMPT 65536", {}}, {"FMPT 7x", {}}, {"FMPT", {}},
      {"FMPT ", {}},   {"FMPT7", {}},         {"TOPT 7", {}},     {"XFMPT 7", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PointOfLine(c.line, "FMPT"), c.point) << c.line;
  for (uint16_t point : {1, 500, 65535}) {
    // PointLine puts ^A in front but PointOfLine expects the line without it, hence the substr(1).
    EXPECT_EQ(PointOfLine(PointLine("TOPT", point).substr(1), "TOPT"), point);
  }
}

TEST(MsgText, UpperStripPadAndPosition) {
  // Bytes above 127 are mapped too, such as 0x84 to 0x8E, while 0xE1 stays as it is.
  EXPECT_EQ(UpperText("abc\x84\x94\x81z1\xE1"), "ABC\x8E\x99\x9AZ1\xE1");
  EXPECT_EQ(StripLeading("--a-b--", '-'), "a-b--");
  EXPECT_EQ(StripTrailing("--a-b--", '-'), "--a-b");
  EXPECT_EQ(TrimChar("--a-b--", '-'), "a-b");
  EXPECT_EQ(TrimChar("----", '-'), "");
  EXPECT_EQ(PadLeft("7", '0', 3), "007");
  // A text longer than the width is cut to its first characters, so the result has exactly the
  // width asked for.
  EXPECT_EQ(PadLeft("12345", '0', 3), "123");
  // Positions count from 1, which leaves 0 free to mean "not found".
  EXPECT_EQ(LastCharPos('\\', "C:\\A\\B"), 5u);
  EXPECT_EQ(LastCharPos('x', "abc"), 0u);
  // Only CR and NUL could end a line or the text; LF, ^A and soft CR stay.
  EXPECT_EQ(AsTextLine(std::string("a\rb\0c\n\x01\x8D", 8)), std::string("a b c\n\x01\x8D"));
  // The caller supplies the starting value and the final inversion; the helper only folds in one
  // byte. 0xCBF43926 is the standard CRC-32 check value for these nine digits.
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : std::string_view("123456789")) crc = Crc32UpdateByte(crc, static_cast<uint8_t>(c));
  EXPECT_EQ(~crc, 0xCBF43926u);
}

class MsgFiles : public ::testing::Test {
 protected:
  tMemPlatform mem_;
  // Declared after mem_ because it is built on it, and members are initialized in declaration
  // order.
  tFaultyPlatform fs_{mem_};
};

TEST_F(MsgFiles, OpenIsRetriedWhileAccessIsDenied) {
  ASSERT_TRUE(mem_.WriteFile("C:\\MAIL\\1.MSG", "x"));
  std::unique_ptr<tFile> file;
  // Calls 1 to 149 fail and the 150th succeeds, so this is the last attempt that can still help.
  // With a lasting failure the next open also stops after 150 calls, taking the running count to
  // 300.
  fs_.FailOn(foOpen, kErrAccessDenied, 1, 149);
  EXPECT_EQ(OpenRetried(fs_, "C:\\MAIL\\1.MSG", omReadWrite, file), 0);
  EXPECT_EQ(fs_.Calls(foOpen), 150u);
  fs_.ClearFaults();
  fs_.FailAlways(foOpen, kErrAccessDenied);
  EXPECT_EQ(OpenRetried(fs_, "C:\\MAIL\\1.MSG", omReadWrite, file), kErrAccessDenied);
  EXPECT_EQ(fs_.Calls(foOpen), 300u);
  fs_.ClearFaults();
  // Other failures are not retried.
  EXPECT_EQ(OpenRetried(fs_, "C:\\MAIL\\2.MSG", omReadWrite, file), kErrFileNotFound);
  EXPECT_EQ(fs_.Calls(foOpen), 301u);
  EXPECT_EQ(mem_.SleptMs(), 0u);  // sharing retries never pause
}

TEST_F(MsgFiles, LockWaitsOutAHolderAndToleratesNoLockSupport) {
  ASSERT_TRUE(mem_.WriteFile("C:\\JAM\\A.JHR", "header"));
  std::unique_ptr<tFile> file;
  ASSERT_EQ(fs_.Open("C:\\JAM\\A.JHR", omReadWrite, file), 0);
  // Three refusals cost three pauses of 100 ms, 300 in all. A lock that never comes free costs 150
  // such pauses before the error is returned.
  fs_.FailOn(foLock, kErrLockViolation, 1, 3);
  EXPECT_EQ(LockRegion(fs_, *file, 0, 1), 0);
  EXPECT_EQ(mem_.SleptMs(), 300u);
  EXPECT_EQ(UnlockRegion(*file, 0, 1), 0);

  fs_.ClearFaults();
  fs_.FailAlways(foLock, kErrLockViolation);
  EXPECT_EQ(LockRegion(fs_, *file, 0, 1), kErrLockViolation);
  EXPECT_EQ(mem_.SleptMs(), 300u + 150u * 100u);

  fs_.ClearFaults();
  // A file system without locking counts as success for both calls, so a result of 0 from
  // LockRegion does not prove that others are kept out.
  fs_.FailAlways(foLock, kErrInvalidFunction);
  fs_.FailAlways(foUnlock, kErrInvalidFunction);
  EXPECT_EQ(LockRegion(fs_, *file, 0, 1), 0);
  EXPECT_EQ(UnlockRegion(*file, 0, 1), 0);
}

TEST_F(MsgFiles, RegionLockExcludesASecondOpenFile) {
  ASSERT_TRUE(mem_.WriteFile("C:\\JAM\\A.JHR", "header"));
  std::unique_ptr<tFile> a, b;
  ASSERT_EQ(mem_.Open("C:\\JAM\\A.JHR", omReadWrite, a), 0);
  ASSERT_EQ(mem_.Open("C:\\JAM\\A.JHR", omReadWrite, b), 0);
  {
    // The inner block sets the lifetime: leaving it destroys the holder, and that release is what
    // lets the second file lock the same byte below.
    tRegionLock held(mem_, *a, 0, 1);
    EXPECT_TRUE(held.Held());
    tRegionLock refused(mem_, *b, 0, 1);
    EXPECT_EQ(refused.Code(), kErrLockViolation);
  }
  tRegionLock again(mem_, *b, 0, 1);  // released with the first
  EXPECT_TRUE(again.Held());
}

TEST_F(MsgFiles, MakePathCreatesEachMissingLevel) {
  ASSERT_TRUE(mem_.MakeDirs("C:\\A"));
  EXPECT_TRUE(MakePath(fs_, "C:\\A\\B\\C\\"));
  EXPECT_TRUE(DirectoryExists(mem_, "C:\\A\\B"));
  EXPECT_TRUE(DirectoryExists(mem_, "C:\\A\\B\\C"));
  // Two calls for B and C: the existing A is not made again, and the trailing backslash adds no
  // empty level.
  uint32_t made = fs_.Calls(foMakeDir);
  EXPECT_EQ(made, 2u);
  EXPECT_TRUE(MakePath(fs_, "C:\\A\\B\\C"));  // exists: nothing is made
  EXPECT_EQ(fs_.Calls(foMakeDir), made);
  EXPECT_TRUE(MakePath(fs_, "/srv/fido/netmail"));
  EXPECT_TRUE(DirectoryExists(mem_, "/srv/fido/netmail/"));
  ASSERT_TRUE(mem_.WriteFile("C:\\F", "a file in the way"));
  EXPECT_FALSE(MakePath(fs_, "C:\\F\\G"));
}

TEST_F(MsgFiles, ExistenceOfPathsAndDirectories) {
  ASSERT_TRUE(mem_.WriteFile("C:\\MAIL\\1.MSG", "x"));
  EXPECT_TRUE(PathExists(fs_, "C:\\MAIL"));  // directories count
  EXPECT_TRUE(PathExists(fs_, "c:\\mail\\1.msg"));
  EXPECT_FALSE(PathExists(fs_, "C:\\MAIL\\2.MSG"));
  EXPECT_TRUE(DirectoryExists(fs_, "C:\\MAIL\\"));
  EXPECT_TRUE(DirectoryExists(fs_, "C:\\"));
  EXPECT_FALSE(DirectoryExists(fs_, "C:\\MAIL\\1.MSG"));
}

// The name comes from a file that is created and removed again, so it is free but not reserved
// when the caller gets it. If the directory is missing or the removal fails, the result is an
// empty string, which callers must check.
TEST_F(MsgFiles, TempFileNameLeavesNothingBehind) {
  ASSERT_TRUE(mem_.MakeDirs("C:\\MAIL"));
  std::string name = TempFileName(fs_, "C:\\MAIL");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.rfind("C:\\MAIL\\", 0), 0u) << name;
  EXPECT_FALSE(mem_.Exists(name));
  EXPECT_NE(TempFileName(fs_, "C:\\MAIL\\"), name);
  EXPECT_EQ(TempFileName(fs_, "C:\\NONE"), "");
  fs_.FailOn(foRemove, kErrAccessDenied);
  EXPECT_EQ(TempFileName(fs_, "C:\\MAIL"), "");
}

TEST_F(MsgFiles, WriteBlockAtCreatesOrPatches) {
  EXPECT_EQ(WriteBlockAt(fs_, "C:\\LR.BBS", "", 0), 0);
  // An empty block still creates the file; comparing with "" tells an empty file from a missing
  // one.
  EXPECT_EQ(mem_.ReadFile("C:\\LR.BBS"), "");
  EXPECT_EQ(WriteBlockAt(fs_, "C:\\LR.BBS", "abcd", 0), 0);
  // Patching overwrites only bytes 1 and 2. The "d" behind them shows that the file is not
  // truncated after the block.
  EXPECT_EQ(WriteBlockAt(fs_, "C:\\LR.BBS", "XY", 1), 0);
  EXPECT_EQ(mem_.ReadFile("C:\\LR.BBS"), "aXYd");
  fs_.FailOn(foWrite, kErrDiskWrite);
  EXPECT_EQ(WriteBlockAt(fs_, "C:\\LR.BBS", "Z", 0), kErrDiskWrite);
}

// One rule for reads at an offset: a record is whole or an error, a window
// takes what there is; after a failure nothing is handed back.
TEST_F(MsgFiles, ReadsAtAnOffsetAreWholeRecordsOrWindows) {
  ASSERT_TRUE(mem_.WriteFile("C:\\BASE.DAT", "abcdef"));
  std::unique_ptr<tFile> file;
  ASSERT_EQ(OpenRetried(fs_, "C:\\BASE.DAT", omReadWrite, file), 0);
  std::string out;
  EXPECT_EQ(ReadRecordAt(*file, 2, 3, out), 0);
  EXPECT_EQ(out, "cde");
  // Only two bytes remain at offset 4 of the six, so the record read fails and clears the "cde"
  // left in out, while the window read returns "ef".
  EXPECT_EQ(ReadRecordAt(*file, 4, 4, out), kErrDiskRead) << "a record cut short";
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadUpToAt(*file, 4, 4, out), 0);
  EXPECT_EQ(out, "ef");
  EXPECT_EQ(ReadUpToAt(*file, 10, 4, out), 0);
  EXPECT_EQ(out, "") << "past the end: an empty window";
  // Offset 6 is the end of the file, so this write extends it, while the next one replaces the
  // first byte; the final content shows both.
  EXPECT_EQ(WriteAt(*file, 6, "gh"), 0);
  EXPECT_EQ(WriteAt(*file, 0, "A"), 0);
  fs_.FailOn(foRead, kErrDiskRead);
  EXPECT_EQ(ReadUpToAt(*file, 0, 2, out), kErrDiskRead);
  EXPECT_EQ(out, "");
  fs_.ClearFaults();
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(mem_.ReadFile("C:\\BASE.DAT"), "Abcdefgh");
}

}  // namespace
}  // namespace kv
