// The Ezycom base as other Ezycom programs see its files: places and names,
// record bytes, the root's bookkeeping, and damaged files that must neither
// crash the reader nor let a write spoil the rest of the base.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "fakes/mem_platform.h"
#include "msgbase/ezycom_msg.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "msgbase/msgbase_worlds.h"
#include "util/crc32.h"
#include "util/files.h"
#include "util/le.h"

namespace kv {
namespace {

// Runs the Ezycom base on a fake file system and compares the files it leaves with the expected
// bytes; other tests plant altered bytes and check what the base makes of them. Most go through
// the fixture, which opens area 12, writes messages and hands back whole files, from which U16At
// and U32At pick little-endian fields. Two rules give nearly all the offsets: header record n
// starts at (n - 1) * 186, and a root file with one place per area keeps area n at place n - 1.
constexpr const char* kRoot = "C:\\EZY\\";
constexpr const char* kHdr = "C:\\EZY\\AREA1\\MsgH012.bbs";
constexpr const char* kText = "C:\\EZY\\AREA1\\MsgT012.bbs";

// A field that does not fit in the bytes gives a marker value, so a short file shows up as a
// failed comparison instead of an exception from substr.
uint16_t U16At(std::string_view bytes, size_t at) {
  if (bytes.size() < at + 2) return 0xDEAD;
  return tLeReader(bytes.substr(at, 2)).GetU16();
}
uint32_t U32At(std::string_view bytes, size_t at) {
  if (bytes.size() < at + 4) return 0xDEADBEEF;
  return tLeReader(bytes.substr(at, 4)).GetU32();
}

class EzycomArea : public ::testing::Test {
 protected:
  // Opening an area makes its files but not its AREA directory, so the directory has to be there
  // first.
  void SetUp() override { ASSERT_TRUE(MakeDirs(fs_, "C:\\EZY\\AREA1")); }

  // The default is area 12, hence byte 11 in MsgExprt.Bbs and the word at byte 22 in MsgCount.Bbs
  // throughout the tests. A failed open is recorded, but the object is returned all the same.
  std::unique_ptr<tEzycomMsgBase> Open(std::string_view id = "0012C:\\EZY",
                                       tAreaKind kind = akNetmail) {
    auto base = std::make_unique<tEzycomMsgBase>(fs_);
    base->SetAreaPath(id);
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(kind);
    return base;
  }
  std::string Bytes(std::string_view name) {
    std::string content;
    (void)ReadWholeFile(fs_, name, content);
    // A failed read is not reported here; the caller's comparison of the content has to show it.
    return content;
  }
  // The file replaced by content.
  void Put(std::string_view name, std::string_view content) {
    std::unique_ptr<tFile> file;
    ASSERT_EQ(fs_.Open(name, omCreate, file), 0);
    ASSERT_EQ(file->Write(content), 0);
    ASSERT_EQ(file->Close(), 0);
  }
  static int16_t Write(tMsgBase& base, std::string_view to, std::string_view text) {
    tMsgHeader header;
    header.To = to;
    header.From = "Kelvane";
    header.Subject = "subject";
    header.Date = "03-05-01";
    header.Time = "09:07";
    return base.WriteMessage(header, text);
  }
  static std::string Text(tEzycomMsgBase& base) {
    base.RewindText();
    std::string out;
    // EndOfText is asked after each ReadChar, so the character that comes back together with the
    // end is dropped.
    for (char c = base.ReadChar(); !base.EndOfText(); c = base.ReadChar()) out.push_back(c);
    return out;
  }

  // The test framework builds a new fixture for each test, so no files carry over from one to the
  // next.
  tMemPlatform fs_;
};

TEST(EzycomPaths, IdentifierGivesRootAreaAndFiles) {
  tMemPlatform fs;
  // A directory holds a hundred areas, numbered (area - 1) / 100 + 1: area 100 is still in AREA1,
  // 101 starts AREA2 and 1000 falls in AREA10. File names pad the number to three digits, and the
  // separator follows the one used in the root.
  struct {
    const char* id;
    uint16_t area;
    const char* header;
    const char* text;
  } cases[] = {
      {"0012C:\\EZY", 12, "C:\\EZY\\AREA1\\MsgH012.bbs", "C:\\EZY\\AREA1\\MsgT012.bbs"},
      {"0100C:\\EZY\\", 100, "C:\\EZY\\AREA1\\MsgH100.bbs", "C:\\EZY\\AREA1\\MsgT100.bbs"},
      {"0101C:\\EZY", 101, "C:\\EZY\\AREA2\\MsgH101.bbs", "C:\\EZY\\AREA2\\MsgT101.bbs"},
      {"1000C:\\EZY", 1000, "C:\\EZY\\AREA10\\MsgH1000.bbs", "C:\\EZY\\AREA10\\MsgT1000.bbs"},
      {"0001/srv/ezy", 1, "/srv/ezy/AREA1/MsgH001.bbs", "/srv/ezy/AREA1/MsgT001.bbs"},
  };
  for (const auto& c : cases) {
    tEzycomMsgBase base(fs);
    base.SetAreaPath(c.id);
    EXPECT_EQ(base.GetBoardNumber(), c.area) << c.id;
    EXPECT_EQ(base.HeaderName(), c.header) << c.id;
    EXPECT_EQ(base.TextName(), c.text) << c.id;
  }
  tEzycomMsgBase base(fs);
  base.SetAreaPath("0012C:\\EZY");
  EXPECT_EQ(base.RootDir(), kRoot);
  EXPECT_EQ(base.LastReadName(), "C:\\EZY\\AREA1\\LASTCOMB.BBS");
  base.SetAreaPath("12C:\\EZY");  // no four digits: no area
  // The object held area 12 until now, so a bad identifier must also clear the earlier number.
  EXPECT_EQ(base.GetBoardNumber(), 0);
  EXPECT_EQ(base.OpenArea(), kEzErrAreaNumber);
}

TEST_F(EzycomArea, OpenCreatesTheMissingFilesAndFindsNothing) {
  auto base = Open();
  EXPECT_TRUE(FileExists(fs_, kHdr));
  EXPECT_TRUE(FileExists(fs_, kText));
  EXPECT_EQ(Bytes("C:\\EZY\\MsgFast.Bbs"), "");
  // One byte for each of 1,536 areas here, and one 16-bit word for each in MsgCount.Bbs, which
  // makes 3,072 bytes.
  EXPECT_EQ(Bytes("C:\\EZY\\MsgExprt.Bbs"), std::string(1536, '\0'));
  EXPECT_EQ(Bytes("C:\\EZY\\MsgCount.Bbs"), std::string(3072, '\0'));
  base->SeekFirst(1);
  EXPECT_FALSE(base->SeekFound());
  base->SeekFirst(0);
  EXPECT_FALSE(base->SeekFound()) << "no message 0, even in an empty area";

  // Without its AREA directory the area cannot open.
  tEzycomMsgBase other(fs_);
  // Area 101 belongs in AREA2, and only AREA1 was made.
  other.SetAreaPath("0101C:\\EZY");
  EXPECT_NE(other.OpenArea(), 0);
}

// The root files hold one place per area up to 1,536: a higher area is
// refused before anything is made, so those files keep their sizes.
TEST_F(EzycomArea, AreasBeyondTheRootFilesAreRefused) {
  auto base = Open();  // makes the root files
  const struct {
    const char* Id;
    int16_t Open;
  } cases[] = {
      {"1536C:\\EZY", 0}, {"1537C:\\EZY", kEzErrAreaRange}, {"9999C:\\EZY", kEzErrAreaRange}};
  for (const auto& c : cases) {
    // The directory exists in each case, so a refusal can only come from the area number. Area
    // 1537 would use AREA16, left from the first case, and 9999 would use AREA100.
    ASSERT_TRUE(fs_.MakeDirs(c.Open == 0 ? "C:\\EZY\\AREA16" : "C:\\EZY\\AREA100"));
    tEzycomMsgBase area(fs_);
    area.SetAreaPath(c.Id);
    EXPECT_EQ(area.PathError(), c.Open) << c.Id;
    EXPECT_EQ(area.OpenArea(), c.Open) << c.Id;
    // Only the range error matters here: area 1536 is already open, and whatever else CreateArea
    // returns for it is accepted.
    EXPECT_EQ(area.CreateArea(0, 0) == kEzErrAreaRange, c.Open != 0) << c.Id;
    if (c.Open == 0) {
      EXPECT_EQ(Write(area, "Sysop", "last place"), 0);
    }
    (void)area.CloseArea();
  }
  EXPECT_FALSE(FileExists(fs_, "C:\\EZY\\AREA100\\MsgH9999.bbs"));
  EXPECT_EQ(Bytes("C:\\EZY\\MsgExprt.Bbs").size(), 1536u);
  EXPECT_EQ(Bytes("C:\\EZY\\MsgCount.Bbs").size(), 3072u);
  // Area 1536 has the last word, at 1535 * 2 = 3070, and its one message makes it 1.
  EXPECT_EQ(Bytes("C:\\EZY\\MsgCount.Bbs").substr(3070), std::string("\x01\x00", 2));
}

TEST_F(EzycomArea, CreateRefusesAnAreaThatHoldsMessages) {
  auto base = Open();
  ASSERT_EQ(Write(*base, "Sysop", "keep me"), 0);
  tEzycomMsgBase again(fs_);
  again.SetAreaPath("0012C:\\EZY");
  EXPECT_NE(again.CreateArea(0, 0), 0);
  // One whole record is left, so the refused call did not empty the file.
  EXPECT_EQ(Bytes(kHdr).size(), 186u);
}

TEST_F(EzycomArea, TextsAreStoredWithOneCrAndANul) {
  // The length counts the NUL: "abc" takes three letters, a CR and the NUL, which is 5. A text
  // that already ends in CR or CR LF gets no further CR. The three texts therefore start at 0, 5
  // and 10.
  struct {
    const char* written;
    const char* stored;
    size_t length;
  } cases[] = {
      {"abc", "abc\r", 5},
      {"abc\r", "abc\r", 5},
      {"abc\r\n", "abc\r\n", 6},
  };
  auto base = Open();
  uint32_t start = 0;
  int32_t number = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(Write(*base, "Sysop", c.written), 0) << c.written;
    EXPECT_EQ(base->GetMsgNumber(), ++number);
    const std::string hdr = Bytes(kHdr).substr(size_t(number - 1) * 186, 186);
    EXPECT_EQ(U32At(hdr, 4), start) << c.written;
    EXPECT_EQ(U32At(hdr, 8), c.length) << c.written;
    // Taking everything from start to the end of the file also proves that nothing was written
    // after the NUL.
    EXPECT_EQ(Bytes(kText).substr(start), std::string(c.stored) + '\0') << c.written;
    EXPECT_EQ(U16At(Bytes("C:\\EZY\\MsgCount.Bbs"), 22), number) << "word of area 12";
    start += static_cast<uint32_t>(c.length);
  }
  const std::string fast = Bytes("C:\\EZY\\MsgFast.Bbs");
  ASSERT_EQ(fast.size(), 3u * 8);
  // The name is hashed in upper case, starting from all ones and without a final inversion. Of the
  // three 8-byte records the last begins at 16, with the CRC there, the area at 20 and the message
  // number at 22.
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : std::string("SYSOP")) crc = Crc32UpdateByte(crc, static_cast<uint8_t>(c));
  EXPECT_EQ(U32At(fast, 16), crc);
  EXPECT_EQ(U16At(fast, 20), 12);
  EXPECT_EQ(U16At(fast, 22), 3);
  EXPECT_EQ(Bytes("C:\\EZY\\MsgExprt.Bbs")[11], 1) << "area 12 waits for export";
}

TEST_F(EzycomArea, RecordFieldsLieWhereOtherProgramsReadThem) {
  auto base = Open();
  base->StartNewMessage();
  (void)base->SetTo("Sysop");
  (void)base->SetFrom(std::string(50, 'f'));
  (void)base->SetSubject(std::string(90, 's'));
  (void)base->SetDest(ParseAddress("2:240/500.3"));
  (void)base->SetOrig(ParseAddress("2:240/1"));
  (void)base->SetReplyTo(70000);
  (void)base->SetCost(7);
  (void)base->SetDate("03-05-01");
  (void)base->SetTime("09:07");
  (void)base->SetAttrs(maPrivate, true);
  (void)base->SetAttrs(maKillSent, true);
  (void)base->SetAttrs(maHold, true);  // not kept
  ASSERT_EQ(base->WriteMessage(), 0);
  const std::string hdr = Bytes(kHdr);
  ASSERT_EQ(hdr.size(), 186u);
  EXPECT_EQ(U16At(hdr, 0), 4464) << "the low 16 bits of 70000";
  // The destination's zone is at 12 and its point at 18; the word at 22 is the origin's net.
  EXPECT_EQ(U16At(hdr, 12), 2);
  EXPECT_EQ(U16At(hdr, 18), 3);
  EXPECT_EQ(U16At(hdr, 22), 240);
  EXPECT_EQ(U16At(hdr, 28), 7);
  EXPECT_EQ(static_cast<uint8_t>(hdr[30]), 0x08 | 0x02) << "private, netmail waiting for export";
  EXPECT_EQ(static_cast<uint8_t>(hdr[31]), 0x01);
  EXPECT_EQ(U32At(hdr, 33), U32At(hdr, 37));
  // Each string field is a length byte followed by a fixed space: 35 characters for the names at
  // 41 and 77, 72 for the subject at 113. Hence 50 and 90 characters are cut to 35 and 72, and 113
  // + 1 + 72 gives the record size of 186.
  EXPECT_EQ(hdr.substr(41, 6), std::string("\x05Sysop"));
  EXPECT_EQ(static_cast<uint8_t>(hdr[77]), 35);
  EXPECT_EQ(static_cast<uint8_t>(hdr[113]), 72);
  base->SeekFirst(1);
  base->ReadHeader();
  EXPECT_EQ(base->GetReplyTo(), 4464);
  EXPECT_EQ(base->GetDate(), "03-05-01");
  EXPECT_EQ(base->GetTime(), "09:07");
  EXPECT_EQ(base->GetAttrs(maHold), 0u);
}

TEST_F(EzycomArea, KilledMessagesKeepTheirRecord) {
  auto base = Open();
  for (const char* t : {"one", "two", "three"}) ASSERT_EQ(Write(*base, "Sysop", t), 0);
  base->SeekFirst(2);
  base->ReadHeader();
  ASSERT_EQ(base->KillMessage(), 0);
  EXPECT_EQ(Bytes(kHdr).size(), 3u * 186);
  // Bit 0x01 of byte 30 in the second record marks it as deleted. The record stays because the
  // number follows from its position: removing it would turn message 3 into 2.
  EXPECT_EQ(static_cast<uint8_t>(Bytes(kHdr)[186 + 30]) & 0x01, 1);
  EXPECT_EQ(base->GetHighestNumber(), 3);
  base->SeekFirst(1);
  base->SeekNext();
  EXPECT_EQ(base->GetMsgNumber(), 3) << "the scan passes over the deleted one";
  base->SeekPrior();
  EXPECT_EQ(base->GetMsgNumber(), 1);
  EXPECT_TRUE(base->SeekFound());
}

TEST_F(EzycomArea, LongTextsAreCutAtTheBufferSizes) {
  auto base = Open();
  ASSERT_EQ(Write(*base, "Sysop", std::string(20000, 'x')), 0);
  const std::string hdr = Bytes(kHdr);
  EXPECT_EQ(U32At(hdr, 8), 16001u) << "the first 16001 bytes, no CR and no NUL";
  EXPECT_EQ(Bytes(kText), std::string(16001, 'x'));
  base->SeekFirst(1);
  base->ReadHeader();
  // Reading stops one byte before the stored length. In a short text that byte is the NUL; here it
  // is the last x.
  EXPECT_EQ(Text(*base), std::string(16000, 'x'));
}

TEST_F(EzycomArea, ReadMarkAndLastReadWords) {
  auto base = Open();
  ASSERT_EQ(Write(*base, "Sysop", "text"), 0);
  base->SeekFirst(1);
  // This is a copy, so the changed mark reaches the file only through UpdateHeader.
  tMsgHeader header = base->ReadHeader();
  header.Attrs |= maRead;
  ASSERT_EQ(base->UpdateHeader(header), 0);
  ASSERT_EQ(base->UpdateHeader(header), 0) << "read already: no change";
  EXPECT_EQ(static_cast<uint8_t>(Bytes(kHdr)[32]), 0x80);

  // This object is never opened: the last-read calls need only the path.
  tEzycomMsgBase area17(fs_);
  area17.SetAreaPath("0017C:\\EZY");
  EXPECT_EQ(area17.GetLastRead(), 0);
  ASSERT_EQ(area17.SetLastRead(25), 0);
  const std::string words = Bytes("C:\\EZY\\AREA1\\LASTCOMB.BBS");
  // The file holds the message number plus one, so 25 is stored as 26, and GetLastRead takes the
  // one off again.
  EXPECT_EQ(U16At(words, 36), 26);
  EXPECT_EQ(area17.GetLastRead(), 25);
  EXPECT_EQ(base->GetLastRead(), 0) << "area 12 has a word of its own, never written";
}

TEST_F(EzycomArea, ExportPendingFollowsTheAreaKind) {
  // Local comes first because the 0 it expects is the untouched state of the area's export byte,
  // which the other two kinds set to 1.
  struct {
    tAreaKind kind;
    uint8_t bit;
  } cases[] = {{akLocal, 0}, {akEchomail, 0x20}, {akNetmail, 0x02}};
  auto base = Open();
  for (const auto& c : cases) {
    base->SetAreaKind(c.kind);
    base->StartNewMessage();
    EXPECT_EQ((base->GetAttrs(maExportPending) != 0), c.bit != 0) << "new messages wait for export";
    (void)base->SetAttrs(maExportPending, false);
    EXPECT_EQ(base->GetAttrs(maExportPending), 0u);
    (void)base->SetAttrs(maExportPending, true);
    // Setting the attribute in a local area has no effect; in the other kinds it brings back the
    // bit just cleared.
    EXPECT_EQ((base->GetAttrs(maExportPending) != 0), c.bit != 0) << int(c.kind);
    ASSERT_EQ(base->WriteMessage(), 0);
    const std::string hdr = Bytes(kHdr);
    EXPECT_EQ(static_cast<uint8_t>(hdr[size_t(base->GetMsgNumber() - 1) * 186 + 30]), c.bit);
    EXPECT_EQ(Bytes("C:\\EZY\\MsgExprt.Bbs")[11], c.bit != 0 ? 1 : 0) << int(c.kind);
  }
}

// Files other programs (or a crash) left damaged: the reader stays inside
// its buffers and a new message goes where it belongs.
TEST_F(EzycomArea, DamagedHeadersReadSafely) {
  auto base = Open();
  ASSERT_EQ(Write(*base, "Sysop", "good"), 0);
  std::string hdr = Bytes(kHdr);
  struct {
    const char* what;
    int32_t start, length;
    uint8_t nameLen;
    const char* text;
  } cases[] = {
      {"text beyond the text file", 1000000, 10, 5, ""},
      {"negative text start", -4, 10, 5, ""},
      {"negative text length", 0, -1, 5, ""},
      {"length beyond the text file", 0, 0x7FFFFFFF, 5, "good\r"},
      {"name length beyond its field", 0, 7, 255, "good\r"},
  };
  for (const auto& c : cases) {
    // Each case starts from the good header, so the damage of one does not carry into the next.
    std::string bad = hdr;
    std::string f;
    PutI32(f, c.start);
    PutI32(f, c.length);
    // Bytes 4 to 11 hold the text start and the text length, each as a 32-bit number.
    bad.replace(4, 8, f);
    bad[41] = static_cast<char>(c.nameLen);
    Put(kHdr, bad);
    // The base stayed open while the file was replaced, so these calls have to fetch the record
    // from the file again.
    base->SeekFirst(1);
    ASSERT_TRUE(base->SeekFound()) << c.what;
    base->ReadHeader();
    EXPECT_LE(base->GetTo().size(), 35u) << c.what;
    EXPECT_EQ(Text(*base), c.text) << c.what;
    base->SetTextPos(1 << 30);
    EXPECT_EQ(base->ReadChar(), 0) << c.what;
  }
}

TEST_F(EzycomArea, TornFilesDoNotShiftNewRecords) {
  {
    // The inner scope ends this base before the files are damaged, so the second Open meets the
    // damage afresh.
    auto base = Open();
    ASSERT_EQ(Write(*base, "Sysop", "first"), 0);
  }
  Put(kHdr, Bytes(kHdr) + std::string(100, '\x7f'));  // a record written halfway
  Put("C:\\EZY\\MsgCount.Bbs", "");                   // a count file cut short
  Put("C:\\EZY\\MsgFast.Bbs", "abc");                 // and a torn fast record
  auto base = Open();
  // Only whole records count: 286 bytes hold one of 186 and a rest of 100.
  EXPECT_EQ(base->GetMessageCount(), 1);
  ASSERT_EQ(Write(*base, "Sysop", "second"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 2);
  // The new record overwrites the torn rest at byte 186. Appending at the end would have given 472
  // bytes and put message 2 out of place.
  EXPECT_EQ(Bytes(kHdr).size(), 2u * 186);
  base->SeekFirst(2);
  base->ReadHeader();
  EXPECT_EQ(Text(*base), "second\r");
  // The count starts again from the emptied file and is not rebuilt from the headers, so it is 1
  // although the area holds two messages.
  EXPECT_EQ(U16At(Bytes("C:\\EZY\\MsgCount.Bbs"), 22), 1);
  // The three torn bytes are overwritten too, which leaves 8 bytes and not 11.
  EXPECT_EQ(Bytes("C:\\EZY\\MsgFast.Bbs").size(), 8u);
}

TEST_F(EzycomArea, AFullCountStaysFull) {
  auto base = Open();
  std::string counts(3072, '\0');
  // Both bytes of area 12's word make 65535, where adding one would wrap to 0. The write itself
  // must still succeed.
  counts[22] = counts[23] = '\xff';
  Put("C:\\EZY\\MsgCount.Bbs", counts);
  ASSERT_EQ(Write(*base, "Sysop", "x"), 0);
  EXPECT_EQ(U16At(Bytes("C:\\EZY\\MsgCount.Bbs"), 22), 0xFFFF);
}

}  // namespace
}  // namespace kv
