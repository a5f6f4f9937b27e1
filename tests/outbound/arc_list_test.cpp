/*
 * Checks two kinds of fixed-size list record byte for byte against images built by hand, then the
 * append that puts such records into a file. The encoders add a record to the end of a string, the
 * decoders read one back or refuse input that is too short, and AppendRecord takes the encoded
 * bytes to an open file. A failed append must leave the file as it was, or the next record would
 * start off its boundary.
 */
#include "outbound/arc_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "fakes/printers.h"

namespace kv {
namespace {

using namespace std::string_literals;

std::string Zeros(size_t n) { return std::string(n, '\0'); }

// Net is 0x1234 so that its two bytes differ: the golden record holds 34 12, low byte first.
tArcListRec SampleArcRec() {
  tArcListRec rec;
  rec.Addr.Zone = 2;
  rec.Addr.Net = 0x1234;
  rec.Addr.Node = 5;
  rec.Addr.Point = 1;
  rec.Addr.Domain = "FIDONET";
  rec.Path = "C:\\IN\\A.ZIP";
  rec.Kind = akTic;
  rec.PtName = "A.ZIP";
  return rec;
}

// Built by hand from the record layout: four 16-bit numbers, domain[20],
// path[150], kind, passthrough name[150].
const std::string kArcGolden = "\x02\x00\x34\x12\x05\x00\x01\x00"s +
                               "\x07"
                               "FIDONET" +
                               Zeros(13) +
                               "\x0b"
                               "C:\\IN\\A.ZIP" +
                               Zeros(139) + "\x01" +
                               "\x05"
                               "A.ZIP" +
                               Zeros(145);

// Each text is a length byte and a zero-padded field, 1 + 150 and 1 + 20, so 172 bytes. The
// literal is split after \x05 because the A that follows is a hex digit and would be read into the
// escape.
const std::string kPtGolden =
    "\x08"
    "!2:240/5"s +
    Zeros(142) +
    "\x05"
    "A.ZIP" +
    Zeros(15);

TEST(ArcListRecord, EncodesFieldByFieldInFileOrder) {
  ASSERT_EQ(kArcGolden.size(), kArcListRecSize);
  // The text already in the string shows that the encoder appends and does not clear its target.
  std::string out = "prefix";
  EncodeArcList(SampleArcRec(), out);
  EXPECT_EQ(out, "prefix" + kArcGolden);
}

TEST(ArcListRecord, DecodesWhatItEncodes) {
  tArcListRec rec;
  ASSERT_TRUE(DecodeArcList(kArcGolden, rec));
  const tArcListRec want = SampleArcRec();
  EXPECT_EQ(rec.Addr, want.Addr);
  EXPECT_EQ(rec.Path, want.Path);
  EXPECT_EQ(rec.Kind, want.Kind);
  EXPECT_EQ(rec.PtName, want.PtName);
  // Encoding the decoded record again also compares the length bytes and the padding, which the
  // field checks above do not see.
  std::string again;
  EncodeArcList(rec, again);
  EXPECT_EQ(again, kArcGolden);
}

TEST(ArcListRecord, CutsLongTextsToTheirFields) {
  tArcListRec rec = SampleArcRec();
  // 200 characters go into a field of 150, and below 30 into one of 20; the length bytes must
  // shrink with them, or decoding would read past the field.
  rec.Path = std::string(200, 'p');
  rec.Addr.Domain = std::string(30, 'D');
  std::string out;
  EncodeArcList(rec, out);
  ASSERT_EQ(out.size(), kArcListRecSize);
  tArcListRec back;
  ASSERT_TRUE(DecodeArcList(out, back));
  EXPECT_EQ(back.Path, std::string(150, 'p'));
  EXPECT_EQ(back.Addr.Domain, std::string(20, 'D'));
  EXPECT_EQ(back.PtName, "A.ZIP");  // the fields after the cut text are in place
}

TEST(ArcListRecord, RefusesAShortRecordAndLeavesTheTargetAlone) {
  tArcListRec rec;
  rec.Path = "untouched";
  EXPECT_FALSE(DecodeArcList(std::string_view(kArcGolden).substr(0, kArcListRecSize - 1), rec));
  EXPECT_EQ(rec.Path, "untouched");
}

TEST(PtListRecord, EncodesDecodesAndRefusesShortInput) {
  ASSERT_EQ(kPtGolden.size(), kPtListRecSize);
  std::string out;
  EncodePtList({"!2:240/5", "A.ZIP"}, out);
  EXPECT_EQ(out, kPtGolden);

  tPtListRec rec;
  ASSERT_TRUE(DecodePtList(kPtGolden, rec));
  EXPECT_EQ(rec.WaitFor, "!2:240/5");
  EXPECT_EQ(rec.Name, "A.ZIP");
  EXPECT_FALSE(DecodePtList(std::string_view(kPtGolden).substr(0, kPtListRecSize - 1), rec));
}

TEST(AppendRecord, WritesAtTheEndWhereverTheFileIsPositioned) {
  tMemPlatform platform;
  ASSERT_TRUE(platform.WriteFile("C:\\FIDO\\PT.LST", kPtGolden));
  std::unique_ptr<tFile> file;
  ASSERT_EQ(platform.Open("C:\\FIDO\\PT.LST", omReadWrite, file), kErrOk);
  std::string second;
  EncodePtList({"C:\\OUT\\B.TIC", "B.ZIP"}, second);
  // The test never seeks, so AppendRecord itself has to find the end; writing at the start would
  // replace the first record.
  EXPECT_EQ(AppendRecord(*file, second), kErrOk);
  ASSERT_EQ(file->Close(), kErrOk);
  EXPECT_EQ(platform.ReadFile("C:\\FIDO\\PT.LST"), kPtGolden + second);
}

TEST(AppendRecord, ReportsTheWriteError) {
  tMemPlatform mem;
  tFaultyPlatform platform(mem);
  std::unique_ptr<tFile> file;
  ASSERT_EQ(platform.Open("C:\\PT.LST", omCreate, file), kErrOk);
  platform.FailOn(foWrite, kErrDiskWrite);
  EXPECT_EQ(AppendRecord(*file, kPtGolden), kErrDiskWrite);
}

TEST(AppendRecord, AWriteCutShortLeavesTheFileAsBeforeForTheNextRecord) {
  tMemPlatform mem;
  tFaultyPlatform platform(mem);
  ASSERT_TRUE(mem.WriteFile("C:\\FIDO\\PT.LST", kPtGolden));
  std::string second;
  EncodePtList({"C:\\OUT\\B.TIC", "B.ZIP"}, second);
  std::unique_ptr<tFile> file;
  ASSERT_EQ(platform.Open("C:\\FIDO\\PT.LST", omReadWrite, file), kErrOk);
  // The disk fills up 100 bytes into the record.
  platform.ShortWrites(100);
  // The record has 172 bytes, so 100 of them arrive before the error. The fault hits one append
  // only: the same call succeeds further down.
  platform.FailOn(foWrite, kErrDiskWrite);
  EXPECT_EQ(AppendRecord(*file, second), kErrDiskWrite);
  EXPECT_EQ(mem.ReadFile("C:\\FIDO\\PT.LST"), kPtGolden);
  // The toss keeps the list open: the next record follows on its boundary.
  EXPECT_EQ(AppendRecord(*file, second), kErrOk);
  ASSERT_EQ(file->Close(), kErrOk);
  // With the 100 bytes left in place the second record would start at 272 instead of 172 and
  // decode to shifted texts.
  std::vector<tPtListRec> recs = DecodePtListFile(*mem.ReadFile("C:\\FIDO\\PT.LST"));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].WaitFor, "C:\\OUT\\B.TIC");
  EXPECT_EQ(recs[1].Name, "B.ZIP");
}

}  // namespace
}  // namespace kv
