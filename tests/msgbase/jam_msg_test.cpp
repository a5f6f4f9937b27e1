// The JAM format's own bytes and rules, and what it does with damaged
// files: the contract suite covers the behaviour every format shares.
#include "msgbase/jam_msg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "msgbase/msgbase_worlds.h"
#include "util/le.h"

namespace kv {
namespace {

// Checks the JAM format byte by byte on an in-memory platform. Small helpers build and read the
// expected little-endian numbers and subfields, while the fixture creates an empty base before
// each test and lets it read or replace the .jhr, .jdt, .jdx and .jlr files as plain strings.
// Tests either write a model through tJamMsgBase and compare the raw files, or patch a raw file
// and look at what the object makes of it. The first message header starts at offset 1024 of .jhr,
// so its fields are addressed as 1024 plus their place in the header.
std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// Works from the highest offset down, so the first byte ends up lowest: 00 04 00 00 gives 1024.
// The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the bits already
// gathered. The caller must pass an offset that has four bytes from there on.
uint32_t U32At(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// A subfield is a two-byte id, two zero bytes, a four-byte length and the data without a
// terminator, so Sub(2, "Sam") takes 8 + 3 = 11 bytes.
std::string Sub(uint16_t id, std::string_view data) {
  return std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), 0, 0} +
         U32(static_cast<uint32_t>(data.size())) + std::string(data);
}

const std::string kBase = "C:\\JAM\\NET";

class JamArea : public ::testing::Test {
 protected:
  void SetUp() override {
    tJamMsgBase jam(fs_);
    jam.SetAreaPath(kBase);
    ASSERT_EQ(jam.CreateArea(0, 0), 0);
  }
  std::string Content(std::string_view ext) {
    return fs_.ReadFile(kBase + std::string(ext)).value_or("<missing>");
  }
  void Put(std::string_view ext, std::string_view bytes) {
    ASSERT_TRUE(fs_.WriteFile(kBase + std::string(ext), bytes));
  }
  std::unique_ptr<tJamMsgBase> Open(tPlatform& platform) {
    auto jam = std::make_unique<tJamMsgBase>(platform);
    jam->SetAreaPath(kBase);
    EXPECT_EQ(jam->OpenArea(), 0);
    jam->SetAreaKind(akNetmail);
    return jam;
  }
  std::unique_ptr<tJamMsgBase> Open() { return Open(fs_); }
  static tModelMsg Simple(std::vector<std::string> lines = {"Hello"}) {
    tModelMsg m;
    m.Header.From = "Sam";
    m.Header.To = "Harry Hub";
    m.Header.Subject = "Hi";
    m.Header.Dest = ParseAddress("2:240/1");
    m.Header.Orig = ParseAddress("2:240/500");
    m.Header.Attrs = maPrivate | maLocal;
    m.Lines = std::move(lines);
    return m;
  }
  // Every message of the area as the interface reads it.
  std::vector<tModelMsg> All() {
    std::vector<tModelMsg> out;
    auto jam = Open();
    for (jam->SeekFirst(1); jam->SeekFound(); jam->SeekNext()) out.push_back(ReadModel(*jam, ~0u));
    return out;
  }

  tMemPlatform fs_;
};

TEST_F(JamArea, NewBaseAndFirstMessageHaveTheFormatsBytes) {
  EXPECT_EQ(Content(".jhr").size(), 1024u);
  // The explicit length 4 is needed because the literal would otherwise end at its zero byte and
  // compare as three characters.
  EXPECT_EQ(Content(".jhr").substr(0, 4), std::string("JAM\0", 4));
  EXPECT_EQ(Content(".jhr").substr(16, 8), U32(0xFFFFFFFF) + U32(1)) << "password CRC, base number";
  for (const char* ext : {".jdt", ".jdx", ".jlr"}) EXPECT_EQ(Content(ext), "") << ext;

  auto jam = Open();
  EXPECT_EQ(jam->GetHighestNumber(), 0);
  ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  EXPECT_EQ(jam->GetMsgNumber(), 1);

  // The order matters, since the bytes are compared as one run. The sizes are 17 + 11 + 10 + 15 +
  // 17 = 70, so after the first message .jhr holds 1024 + 76 + 70 = 1170 bytes.
  const std::string subfields =
      Sub(3, "Harry Hub") + Sub(2, "Sam") + Sub(6, "Hi") + Sub(1, "2:240/1") + Sub(0, "2:240/500");
  const std::string jhr = Content(".jhr");
  ASSERT_EQ(jhr.size(), 1024u + 76u + subfields.size());
  EXPECT_EQ(U32At(jhr, 8), 1u) << "ModCounter";
  EXPECT_EQ(U32At(jhr, 12), 1u) << "ActiveMsgs";
  // The fixed header is put together in file order: signature and revision take 8 bytes, the
  // subfield length stands at 8, and the date written at 36. This part ends at offset 44, where
  // the processing time follows.
  std::string expected = std::string("JAM\0\x01\0\0\0", 8) + U32(subfields.size()) + U32(0) +
                         U32(0xFFFFFFFF) + U32(0xFFFFFFFF) + U32(0) + U32(0) + U32(0) +
                         U32(983783220) /* 2001-03-05 09:07 */ + U32(0);
  std::string header = jhr.substr(1024);
  header.replace(44, 4, "<pr>");  // DateProcessed: the clock of the write
  // Continues at offset 44 with the placeholder, then the message number at 48, the attributes at
  // 52, the text offset at 60 and the text length at 64. The length is 6 because "Hello" is stored
  // with its CR.
  expected += "<pr>" + U32(1) + U32(0x02000005) /* local, private, netmail */ + U32(0) + U32(0) +
              U32(6) + U32(0xFFFFFFFF) + U32(0) + subfields;
  EXPECT_EQ(header, expected);
  EXPECT_EQ(Content(".jdt"), "Hello\r");
  // CRC-32 of "harry hub" without its final inversion.
  EXPECT_EQ(Content(".jdx"), U32(0x3CD13FDF) + U32(1024));
}

TEST_F(JamArea, TextIsStoredWholeAndEndsWithALineEnd) {
  struct {
    const char* what;
    std::vector<std::string> lines;
    std::string tail;  // written after the lines without CR
    size_t stored;
  } cases[] = {
      {"10000 bytes of whole lines", std::vector<std::string>(100, std::string(99, 'x')), "",
       10000},
      {"a last line without CR gets CR LF", {"one"}, "two", 4 + 3 + 2},
  };
  for (const auto& c : cases) {
    auto jam = Open();
    const size_t before = Content(".jdt").size();
    tModelMsg m = Simple(c.lines);
    jam->StartNewMessage();
    jam->SetTo(m.Header.To);
    for (const std::string& line : c.lines) jam->WriteLine(line);
    jam->WriteText(c.tail);
    ASSERT_EQ(jam->WriteMessage(), 0) << c.what;
    EXPECT_EQ(Content(".jdt").size() - before, c.stored) << c.what;
    jam->ReadHeader();
    jam->RewindText();
    std::string text;
    for (int guard = 0; guard < 20000; ++guard) {
      const char ch = jam->ReadChar();
      if (jam->EndOfText()) break;
      text.push_back(ch);
    }
    EXPECT_EQ(text.size(), c.stored) << c.what;
    if (!c.tail.empty()) {
      EXPECT_EQ(text.substr(text.size() - 5), c.tail + "\r\n") << c.what;
    }
  }
}

// Control lines go into subfields, come back before the text, and keep the
// subfields below their limit; the text holds no ^A line.
TEST_F(JamArea, ControlLinesAreSubfieldsReadBeforeTheText) {
  auto jam = Open();
  jam->StartNewMessage();
  jam->SetTo("All");
  jam->WriteLine("\x01MSGID: 2:240/500 0badcafe");
  jam->WriteControlLine("\x01PID: Kelvane");
  jam->WriteControlLine("\x01INTL 2:240/1 2:240/500");
  for (int i = 0; i < 20; ++i) jam->WriteControlLine("\x01X-LONG: " + std::string(240, 'k'));
  jam->WriteText("last line without CR");
  ASSERT_EQ(jam->WriteMessage(), 0);
  EXPECT_EQ(Content(".jdt"), "last line without CR\r\n");
  const std::string jhr = Content(".jhr");
  EXPECT_LT(U32At(jhr, 1024 + 8), 4000u) << "SubfieldLen";
  EXPECT_EQ(U32At(jhr, 1024 + 16), 0xFC551CDDu) << "MSGIDcrc of the lower-cased id";

  jam->ReadHeader();
  jam->RewindText();
  std::vector<std::string> lines;
  for (int guard = 0; guard < 100; ++guard) {
    std::string line = jam->ReadLine();
    if (line.empty() && jam->EndOfText()) break;
    lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "\x01PID: Kelvane");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "\x01MSGID: 2:240/500 0badcafe"), 1);
  EXPECT_EQ(lines.back(), "last line without CR");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.starts_with("\x01INTL"); }),
            0);
}

TEST_F(JamArea, SeeksFromTheBaseNumberAndSkipDeletedMessages) {
  // The base number is patched in the file before an object opens it. The four messages then get
  // the numbers 100 to 103, and number 101 is index record 1, at bytes 8 to 15 of .jdx.
  std::string jhr = Content(".jhr");
  jhr.replace(20, 4, U32(100));  // BaseMsgNum
  Put(".jhr", jhr);
  auto jam = Open();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  EXPECT_EQ(jam->GetMsgNumber(), 103);
  jam->SeekFirst(101);
  jam->ReadHeader();
  ASSERT_EQ(jam->KillMessage(), 0);
  EXPECT_EQ(Content(".jdx").substr(8, 8), U32(0xFFFFFFFF) + U32(0xFFFFFFFF));

  // A start below the base number moves up to the first message, 100. The next step passes over
  // the killed 101 in both directions.
  jam->SeekFirst(1);
  EXPECT_EQ(jam->GetMsgNumber(), 100);
  jam->SeekNext();
  EXPECT_EQ(jam->GetMsgNumber(), 102);
  jam->SeekPrior();
  EXPECT_EQ(jam->GetMsgNumber(), 100);
  // Killing lowers the count of active messages but not the highest number, which follows from the
  // length of the index: 100 + 4 - 1 = 103.
  EXPECT_EQ(jam->GetHighestNumber(), 103);
  EXPECT_EQ(jam->GetMessageCount(), 3);
}

// Message numbers are signed 32-bit: a base whose numbers run beyond that is
// refused at the open, and one whose last number is taken refuses the next
// message, leaving its files as they were; a walk ends after the last.
TEST_F(JamArea, BaseNumbersNearTheTopAreRefusedNotWrapped) {
  const std::string created = Content(".jhr");
  struct {
    uint32_t baseMsgNum;
    int records;  // index records put in front
    int16_t open;
  } cases[] = {
      {0x7FFFFFFEu, 0, 0},
      {0x7FFFFFFFu, 0, 0},
      {0x7FFFFFFFu, 1, kErrNumbersExhausted},
      {0x7FFFFF00u, 0x100, kErrNumbersExhausted},
      {0x80000000u, 0, kErrNumbersExhausted},
      {0xFFFFFFFFu, 0, kErrNumbersExhausted},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.baseMsgNum) + "+" + std::to_string(c.records);
    std::string jhr = created;
    jhr.replace(20, 4, U32(c.baseMsgNum));
    Put(".jhr", jhr);
    std::string jdx;
    for (int i = 0; i < c.records; ++i) jdx += U32(0) + U32(1024);
    Put(".jdx", jdx);
    Put(".jdt", "");
    tJamMsgBase jam(fs_);
    jam.SetAreaPath(kBase);
    ASSERT_EQ(jam.OpenArea(), c.open) << what;
    if (c.open != 0) continue;
    jam.SetAreaKind(akNetmail);
    int32_t last = 0;
    for (int32_t n = 0; jam.GetHighestNumber() < INT32_MAX; ++n) {
      ASSERT_EQ(WriteModel(jam, Simple({"n" + std::to_string(n)})), 0) << what;
      last = jam.GetMsgNumber();
    }
    EXPECT_EQ(last, INT32_MAX) << what;
    const std::string jhrFull = Content(".jhr"), jdxFull = Content(".jdx");
    EXPECT_EQ(WriteModel(jam, Simple({"one too many"})), kErrNumbersExhausted) << what;
    EXPECT_EQ(Content(".jhr"), jhrFull) << what;
    EXPECT_EQ(Content(".jdx"), jdxFull) << what;
    int walked = 0;
    for (jam.SeekFirst(1); jam.SeekFound() && walked < 10; jam.SeekNext()) ++walked;
    EXPECT_EQ(walked, static_cast<int>(INT32_MAX - c.baseMsgNum + 1)) << what;
    EXPECT_FALSE(jam.SeekFound()) << what;
    EXPECT_EQ(jam.GetMsgNumber(), 0) << what;
    tJamMsgBase again(fs_);
    again.SetAreaPath(kBase);
    EXPECT_EQ(again.OpenArea(), kErrNumbersExhausted) << what << ": no number left";
  }
}

// A message to nobody (an empty addressee has the CRC FFFFFFFF) is a message
// all the same: only the header offset marks a deleted one.
TEST_F(JamArea, MessageWithoutAddresseeStaysVisible) {
  auto jam = Open();
  tModelMsg m = Simple();
  m.Header.To.clear();
  ASSERT_EQ(WriteModel(*jam, m), 0);
  EXPECT_EQ(Content(".jdx").substr(0, 4), U32(0xFFFFFFFF));
  ASSERT_EQ(All().size(), 1u);
  EXPECT_EQ(All()[0].Header.From, "Sam");
}

TEST_F(JamArea, UpdateHeaderRewritesOnlyTheFixedHeader) {
  auto jam = Open();
  ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  const std::string before = Content(".jhr");
  jam->SeekFirst(1);
  jam->ReadHeader();
  EXPECT_EQ(jam->SetAttrs(maReceived, true), 0);
  EXPECT_EQ(jam->SetNextReply(7), 0);
  ASSERT_EQ(jam->UpdateHeader(), 0);
  std::string after = Content(".jhr");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(U32At(after, 1024 + 52) & 0x8u, 0x8u) << "read bit";
  EXPECT_EQ(U32At(after, 1024 + 28), 7u) << "Reply1st";
  after.replace(1024 + 28, 4, before.substr(1024 + 28, 4));
  after.replace(1024 + 52, 4, before.substr(1024 + 52, 4));
  EXPECT_EQ(after, before) << "nothing else changed";
}

// Answers written through a second object, as SCAN writes them: the request
// names the first in Reply1st, each names the next in ReplyNext, and a
// reader that follows the chain meets every answer once.
TEST_F(JamArea, AnswersAreChainedFromTheFirstThroughReplyNext) {
  auto requests = Open();
  auto answers = Open();
  ASSERT_EQ(WriteModel(*requests, Simple()), 0);
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(WriteModel(*answers, Simple()), 0);
    const int32_t answer = answers->GetMsgNumber();
    requests->SeekFirst(1);
    requests->ReadHeader();
    ASSERT_EQ(requests->AddReply(answer), 0);
    ASSERT_EQ(requests->UpdateHeader(), 0);
  }
  ASSERT_EQ(WriteModel(*answers, Simple()), 0);  // no answer to the request
  auto reader = Open();
  std::vector<int32_t> chain;
  reader->SeekFirst(1);
  reader->ReadHeader();
  for (int32_t at = reader->GetNextReply(); at != 0 && chain.size() < 10;) {
    chain.push_back(at);
    reader->SeekFirst(at);
    reader->ReadHeader();
    at = reader->GetNextSibling();
  }
  EXPECT_THAT(chain, ::testing::ElementsAre(2, 3, 4));
  reader->SeekFirst(5);
  reader->ReadHeader();
  EXPECT_EQ(reader->GetNextSibling(), 0);
  // Linking an answer again changes nothing.
  requests->SeekFirst(1);
  requests->ReadHeader();
  const std::string before = Content(".jhr");
  ASSERT_EQ(requests->AddReply(3), 0);
  ASSERT_EQ(requests->UpdateHeader(), 0);
  EXPECT_EQ(Content(".jhr"), before);
}

TEST_F(JamArea, LastReadIsTheRecordOfUserZero) {
  auto jam = Open();
  EXPECT_EQ(jam->GetLastRead(), 0);
  // A record is four numbers, 16 bytes in all. The file is replaced while the object is open, so
  // SetLastRead has to look through its present content, pass the foreign record and append one
  // for user zero.
  Put(".jlr", U32(0x1234) + U32(5) + U32(9) + U32(9));  // another user
  EXPECT_EQ(jam->SetLastRead(42), 0);
  EXPECT_EQ(Content(".jlr"),
            U32(0x1234) + U32(5) + U32(9) + U32(9) + U32(0) + U32(0) + U32(42) + U32(42));
  EXPECT_EQ(jam->SetLastRead(43), 0);
  EXPECT_EQ(Content(".jlr").size(), 32u) << "the record is updated in place";
  EXPECT_EQ(jam->GetLastRead(), 43);
}

// Damaged files from other programs or crashes: an error result or a
// skipped message, never a crash or a read past the data, and a later write
// leaves the bytes that were there alone.
TEST_F(JamArea, DamagedFilesGiveErrorsOrSkippedMessages) {
  {
    auto jam = Open();
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(WriteModel(*jam, Simple({"text " + std::to_string(i)})), 0);
  }
  const std::string jhr = Content(".jhr"), jdx = Content(".jdx"), jdt = Content(".jdt");
  const size_t hdr2 = U32At(jdx, 12);
  struct {
    const char* what;
    const char* ext;
    std::string bytes;
    bool opens;
    size_t readable;  // messages that read with their sender
  } cases[] = {
      {"base header cut short", ".jhr", jhr.substr(0, 500), false},
      {"base header signature", ".jhr", "XAM" + jhr.substr(3), false},
      {"index offset beyond .jhr", ".jdx",
       jdx.substr(0, 8) + U32(0) + U32(0x7FFFFF00) + jdx.substr(16), true, 2},
      {"index offset into a text", ".jdx", jdx.substr(0, 8) + U32(0) + U32(1030) + jdx.substr(16),
       true, 2},
      {"index with a cut-off record", ".jdx", jdx + "\x01\x02\x03", true, 3},
      {"subfield longer than its header", ".jhr",
       jhr.substr(0, hdr2 + 76 + 4) + U32(0xFFFFFFF0) + jhr.substr(hdr2 + 84), true, 2},
      {"subfield length beyond 4000", ".jhr",
       jhr.substr(0, hdr2 + 8) + U32(0x7FFFFFFF) + jhr.substr(hdr2 + 12), true, 3},
      {"text length beyond .jdt", ".jhr",
       jhr.substr(0, hdr2 + 64) + U32(0x7FFFFFFF) + jhr.substr(hdr2 + 68), true, 3},
      {"text offset beyond .jdt", ".jhr",
       jhr.substr(0, hdr2 + 60) + U32(0xFFFFFF00) + jhr.substr(hdr2 + 64), true, 3},
      {".jdt cut short", ".jdt", jdt.substr(0, 3), true, 3},
      {"header file cut in a header", ".jhr", jhr.substr(0, hdr2 + 40), true, 1},
  };
  for (const auto& c : cases) {
    Put(".jhr", jhr);
    Put(".jdx", jdx);
    Put(".jdt", jdt);
    Put(c.ext, c.bytes);
    const std::string damaged = Content(c.ext);
    tJamMsgBase jam(fs_);
    jam.SetAreaPath(kBase);
    if (!c.opens) {
      EXPECT_NE(jam.OpenArea(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(jam.OpenArea(), 0) << c.what;
    size_t readable = 0;
    for (jam.SeekFirst(1); jam.SeekFound(); jam.SeekNext()) {
      tModelMsg m = ReadModel(jam, ~0u);
      if (m.Header.From == "Sam") ++readable;
      if (jam.GetDate().empty()) {
        EXPECT_NE(jam.UpdateHeader(), 0) << c.what << ": a header it could not read";
      }
    }
    EXPECT_EQ(readable, c.readable) << c.what;
    const std::string jhrBefore = Content(".jhr"), jdtBefore = Content(".jdt");
    jam.SetAreaKind(akNetmail);
    ASSERT_EQ(WriteModel(jam, Simple({"after"})), 0) << c.what;
    EXPECT_EQ(Content(".jhr").substr(0, jhrBefore.size()).substr(24), jhrBefore.substr(24))
        << c.what << ": headers are appended";
    EXPECT_EQ(Content(".jdt").substr(0, jdtBefore.size()), jdtBefore) << c.what;
    jam.SeekFirst(jam.GetMsgNumber());
    EXPECT_EQ(ReadModel(jam, 0).Lines, std::vector<std::string>{"after"}) << c.what;
    (void)damaged;
  }
}

TEST_F(JamArea, DamagedLastReadFileIsReadAsMissing) {
  // The file is shorter than one 16-byte record. Reading gives 0, and a later SetLastRead must
  // still store a record that can be found again.
  Put(".jlr", "\x05\x00\x00");
  auto jam = Open();
  EXPECT_EQ(jam->GetLastRead(), 0);
  EXPECT_EQ(jam->SetLastRead(9), 0);
  EXPECT_EQ(jam->GetLastRead(), 9);
}

// SCAN's walk over a large netmail area: one read of each header, the
// index in windows, the text only of the requests.
// ActiveMsgs agrees with what is stored: a base header that cannot be
// written after the message was indexed takes the message back and fails
// the write; a count a killed writer left one short is counted again by the
// next open; a count that is right stays as it is.
TEST_F(JamArea, ActiveMsgsAgreesWithTheMessagesStored) {
  auto active = [this] { return tLeReader(std::string_view(Content(".jhr")).substr(12)).GetU32(); };
  {
    auto jam = Open();
    ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  }
  {
    tFaultyPlatform faulty(fs_);
    auto jam = Open(faulty);
    faulty.FailOn(foWrite, kErrDiskWrite, 2, 1, ".jhr");  // the base header after the message's
    EXPECT_NE(WriteModel(*jam, Simple()), 0);
  }
  EXPECT_EQ(All().size(), 1u);
  EXPECT_EQ(active(), 1u) << "the failed message is not stored";

  {
    auto jam = Open();
    ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  }
  std::string jhr = Content(".jhr");
  jhr[12] = '\x01';  // as a kill before the base header leaves it
  Put(".jhr", jhr);
  EXPECT_EQ(Open()->GetMessageCount(), 2);
  EXPECT_EQ(active(), 2u) << "stored again";

  // Another program deleted the first message in its header alone, and
  // counted it out: the count is right and stays.
  jhr = Content(".jhr");
  jhr[1024 + 55] = static_cast<char>(jhr[1024 + 55] | 0x80);  // its Attribute's deleted bit
  jhr[12] = '\x01';
  Put(".jhr", jhr);
  EXPECT_EQ(Open()->GetMessageCount(), 1);
  EXPECT_EQ(Content(".jhr"), jhr) << "nothing written";

  // The same in a base whose headers fill more than one block of the
  // recount: a header deleted far on, and the count again one short.
  {
    auto jam = Open();
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  }
  const std::string jdx = Content(".jdx");
  const uint32_t far = tLeReader(std::string_view(jdx).substr(2990 * 8 + 4)).GetU32();
  ASSERT_GT(far, 256u * 1024u + 1024u) << "past the first block";
  jhr = Content(".jhr");
  jhr[far + 55] = static_cast<char>(jhr[far + 55] | 0x80);
  jhr[12] = '\xb7';  // 2,999 of the 3,000 active: one short
  jhr[13] = '\x0b';
  Put(".jhr", jhr);
  EXPECT_EQ(Open()->GetMessageCount(), 3000);
  EXPECT_EQ(active(), 3000u) << "stored again";
}

// A step that fails twice reports its first failure, the cause: the base
// header that then cannot be written back either is a consequence.
TEST_F(JamArea, AFailedStepKeepsItsFirstFailure) {
  {
    auto jam = Open();
    ASSERT_EQ(WriteModel(*jam, Simple()), 0);
  }
  tFaultyPlatform faulty(fs_);
  auto jam = Open(faulty);
  jam->SeekFirst(1);
  tMsgHeader header = jam->ReadHeader();
  faulty.FailOn(foWrite, kErrDiskWrite, 1, 1, ".jhr");     // the message's header
  faulty.FailOn(foWrite, kErrAccessDenied, 2, 0, ".jhr");  // the base header after it
  header.Attrs |= maReceived;
  EXPECT_EQ(jam->UpdateHeader(header), kErrDiskWrite);
  EXPECT_EQ(jam->LastError(), kErrDiskWrite);
}

TEST_F(JamArea, ScanWalkReadsEachHeaderOnce) {
  constexpr int kMessages = 10000;
  {
    auto jam = Open();
    for (int i = 0; i < kMessages; ++i) {
      tModelMsg m = Simple();
      if (i % 100 == 0) m.Header.To = "FileFix";
      ASSERT_EQ(WriteModel(*jam, m), 0);
    }
  }
  tFaultyPlatform counting(fs_);
  auto jam = Open(counting);
  const uint32_t readsBefore = counting.Calls(foRead);
  int requests = 0;
  for (jam->SeekFirst(1); jam->SeekFound(); jam->SeekNext()) {
    jam->ReadHeader();
    (void)jam->GetShownNumber();
    if (jam->GetTo() != "FileFix" || jam->GetAttrs(maReceived) != 0) continue;
    ++requests;
    jam->RewindText();
    while (!jam->EndOfText()) (void)jam->ReadLine();
  }
  EXPECT_EQ(requests, 100);
  const uint32_t reads = counting.Calls(foRead) - readsBefore;
  EXPECT_LE(reads, kMessages + kMessages / 300 + 2 * requests) << "headers, index windows, texts";
}

}  // namespace
}  // namespace kv
