// The Squish files as other Squish programs read them: base header, frames,
// message header, index and last-read, the free frames that new messages
// reuse and the purge by max_msg.
#include "msgbase/squish_layout.h"
#include "squish_fixture.h"

namespace kv {
namespace {

TEST_F(SquishArea, NewBaseAndItsFirstMessageHaveThePublishedLayout) {
  Create(200);
  std::string sqd = File(".sqd");
  ASSERT_EQ(sqd.size(), 256u);
  EXPECT_EQ(U16At(sqd, 0), 256) << "len";
  EXPECT_EQ(U32At(sqd, 20), 1u) << "uid";
  EXPECT_EQ(sqd.substr(24, 10), std::string("C:\\SQ\\NET\0", 10)) << "base";
  EXPECT_EQ(U32At(sqd, 120), 256u) << "end_frame";
  EXPECT_EQ(U32At(sqd, 124), 200u) << "max_msg";
  EXPECT_EQ(U16At(sqd, 130), 28) << "sz_sqhdr";
  EXPECT_EQ(File(".sqi"), "");
  EXPECT_TRUE(fs_.Exists(std::string(kPath) + ".sql"));

  auto base = Open();
  base->StartNewMessage();
  base->SetTo("FileFix");
  base->SetFrom(std::string(40, 'f'));
  base->SetSubject("pw");
  base->SetOrig(ParseAddress("2:241/7.3"));
  base->SetDate("03-05-01");
  base->SetTime("09:07");
  base->SetAttrs(maPrivate, true);
  base->WriteText("Hello\r");
  ASSERT_EQ(base->WriteMessage(), 0);
  EXPECT_EQ(base->GetMsgNumber(), 1);
  const uint32_t len = 238 + 7;  // the text and its closing NUL

  sqd = File(".sqd");
  EXPECT_EQ(U32At(sqd, 4), 1u) << "num_msg";
  EXPECT_EQ(U32At(sqd, 8), 1u) << "high_msg";
  EXPECT_EQ(U32At(sqd, 20), 2u) << "uid";
  EXPECT_EQ(U32At(sqd, 104), 256u) << "begin_frame";
  EXPECT_EQ(U32At(sqd, 108), 256u) << "last_frame";
  EXPECT_EQ(U32At(sqd, 120), 256 + 28 + len) << "end_frame";
  EXPECT_EQ(U32At(sqd, 256), 0xAFAE4453u) << "frame id";
  EXPECT_EQ(U32At(sqd, 256 + 12), len) << "frame_length";
  EXPECT_EQ(U32At(sqd, 256 + 16), len) << "msg_length";
  EXPECT_EQ(U16At(sqd, 256 + 24), 0) << "frame_type";
  const size_t msg = 256 + 28;
  EXPECT_EQ(U32At(sqd, msg), 1u) << "attr: private";
  EXPECT_EQ(sqd.substr(msg + 4, 36), std::string(34, 'f') + std::string(2, '\0'));
  EXPECT_EQ(sqd.substr(msg + 40, 8), std::string("FileFix\0", 8));
  EXPECT_EQ(U16At(sqd, msg + 148), 2) << "orig zone";
  EXPECT_EQ(U16At(sqd, msg + 154), 3) << "orig point";
  EXPECT_EQ(U16At(sqd, msg + 164), 0x2A65) << "date word of 5 March 2001";
  EXPECT_EQ(U16At(sqd, msg + 166), 0x48E0) << "time word of 09:07:00";
  EXPECT_EQ(sqd.substr(msg + 218, 20), std::string("05 Mar 01  09:07:00\0", 20));
  EXPECT_EQ(sqd.substr(msg + 238), std::string("Hello\r\0", 7));
  const std::string sqi = File(".sqi");
  ASSERT_EQ(sqi.size(), 12u);
  EXPECT_EQ(U32At(sqi, 0), 256u);
  EXPECT_EQ(U32At(sqi, 4), 1u);
  EXPECT_EQ(U32At(sqi, 8), 0x6d02bd68u) << "hash of the addressee";
}

TEST_F(SquishArea, FieldsReadBackWithSecondsAndPositions) {
  Create();
  auto base = Open();
  ASSERT_EQ(Write(*base, "Sysop", "one\r"), 0);
  ASSERT_EQ(Write(*base, "Sysop", "two\r"), 0);
  base->SeekFirst(2);
  base->ReadHeader();
  EXPECT_EQ(base->GetTime(), "09:07:00");
  EXPECT_EQ(base->GetDate(), "03-05-01");
  EXPECT_EQ(base->GetShownNumber(), 2);
  EXPECT_EQ(base->GetHighestNumber(), 2);
  EXPECT_EQ(base->GetCost(), 0);
  EXPECT_NE(base->GetAttrs(maExportPending), 0u);
  EXPECT_EQ(base->SetAttrs(maExportPending, false), 0);
  EXPECT_EQ(base->GetAttrs(maExportPending), 0u);
  EXPECT_EQ(base->GetAttrs(maDeleted), 0u);
}

// Each letter is lowered, then added to the hash times 16: "AB" gives 0x61 * 16 + 0x62 = 0x672.
// Seven letters reach the top four bits, which are also merged into bits 4 to 7, so "FileFix"
// turns from 0x6d02bd08 into 0x6d02bd68.
TEST(SquishHash, KnownAnswers) {
  struct {
    const char* name;
    uint32_t hash;
  } cases[] = {{"", 0}, {"a", 0x61}, {"AB", 0x672}, {"Sysop", 0x7b0a60}, {"FileFix", 0x6d02bd68}};
  for (const auto& c : cases) EXPECT_EQ(SquishHash(c.name), c.hash) << c.name;
}

// The extension goes in either case while the rest keeps its spelling, and a path longer than 80
// characters is cut to 80.
TEST(SquishPath, ExtensionAndLengthAreCut) {
  tMemPlatform fs;
  struct {
    std::string in, out;
  } cases[] = {{"C:\\SQ\\NET.SQD", "C:\\SQ\\NET"},
               {"C:\\SQ\\net.sqd", "C:\\SQ\\net"},
               {"C:\\SQ\\NET", "C:\\SQ\\NET"},
               {std::string(100, 'x'), std::string(80, 'x')}};
  for (const auto& c : cases) {
    tSquishMsgBase base(fs);
    base.SetAreaPath(c.in);
    EXPECT_EQ(base.BasePath(), c.out) << c.in;
  }
}

// max_msg 3: the fourth message pushes out the oldest, whose frame becomes
// the free frame that a later, smaller message reuses with its old length;
// a free frame of exactly the needed length is not taken.
TEST_F(SquishArea, PurgeFreesTheOldestFrameAndSmallerMessagesReuseIt) {
  // Lengths are 238 plus the text plus a NUL, so 100 characters need 339 bytes and 10 need 249.
  // With the 28-byte frame headers the four frames start at 256, 623, 900 and 1177.
  Create(3);
  auto base = Open();
  ASSERT_EQ(Write(*base, "A", std::string(100, 'x')), 0);  // 339 bytes at 256
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Write(*base, "A", std::string(10, 'y')), 0);  // 249 each
  std::string sqd = File(".sqd");
  // The purge follows the write. The fourth message would have fitted into the first frame, yet
  // that frame is still free here, so it was released only after the fourth had gone to the end.
  EXPECT_EQ(U32At(sqd, 4), 3u) << "num_msg";
  EXPECT_EQ(U32At(sqd, 112), 256u) << "free_frame";
  EXPECT_EQ(U32At(sqd, 116), 256u) << "last_free_frame";
  EXPECT_EQ(U16At(sqd, 256 + 24), 1) << "frame_type free";
  // The chain now begins at the second message's frame, 256 + 28 + 339 = 623. The offset is kept
  // because the next purge must free exactly this frame.
  const uint32_t secondFrame = U32At(sqd, 104);

  ASSERT_EQ(Write(*base, "A", std::string(50, 'z')), 0);  // 289 fits into 339
  sqd = File(".sqd");
  // Offset 24 is the third index record of 12 bytes, the newest of three messages. The index stays
  // in message order though this frame comes first in the file.
  EXPECT_EQ(U32At(File(".sqi"), 24), 256u) << "the newest message sits in the old frame";
  EXPECT_EQ(U32At(sqd, 256 + 12), 339u) << "frame_length kept";
  EXPECT_EQ(U32At(sqd, 256 + 16), 289u) << "msg_length";
  EXPECT_EQ(U32At(sqd, 112), secondFrame) << "the purged second message is free now";

  // Still 256 + 367 + 3 * 277 = 1454, since the message that reused a frame did not lengthen the
  // file.
  const uint32_t end = U32At(sqd, 120);
  ASSERT_EQ(Write(*base, "A", std::string(10, 'w')), 0);  // 249: exactly the free frame's length
  EXPECT_EQ(U32At(File(".sqi"), 24), end) << "written at the end, not into the equal frame";
  auto reader = Open();
  std::vector<int32_t> ids;
  for (const auto& [id, lines] : All(*reader)) ids.push_back(id);
  // Numbers keep rising across purges and are not given out again, and the walk follows them, not
  // the frames' places in the file.
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 5, 6}));
}

TEST_F(SquishArea, UnlimitedBaseKeepsEveryMessage) {
  Create(0);
  auto base = Open();
  for (int i = 0; i < 120; ++i) ASSERT_EQ(Write(*base, "A", "t"), 0);
  EXPECT_EQ(base->GetMessageCount(), 120);
  // An offset of 0 marks an empty free list, as no frame can start inside the base header.
  EXPECT_EQ(U32At(File(".sqd"), 112), 0u) << "no free frame";
}

// Control information as other programs store it: kludges one after another
// ended by a NUL (or, from careless writers, without it), or kludges in the
// text with no control information at all. Each kludge reads as a line of
// its own, before the text.
TEST_F(SquishArea, ControlInformationReadsAsOneLinePerKludge) {
  const std::vector<std::string> lines = {"\x01MSGID: 1:2/3 abcd", "\x01PID: X 1", "Body"};
  struct {
    const char* what;
    std::string control, text;
  } cases[] = {
      {"ended by its NUL", std::string("\x01MSGID: 1:2/3 abcd\x01PID: X 1\0", 28), "Body\r"},
      {"without its NUL", "\x01MSGID: 1:2/3 abcd\x01PID: X 1", "Body\r"},
      {"in the text", "", "\x01MSGID: 1:2/3 abcd\r\x01PID: X 1\rBody\r"},
  };
  for (const auto& c : cases) {
    tForeignSqMsg m;
    m.Control = c.control;
    m.Text = c.text;
    PutForeign({m});
    const auto all = All(*Open());
    ASSERT_EQ(all.size(), 1u) << c.what;
    EXPECT_EQ(all[0].second, lines) << c.what;
  }
}

// Kludges written as lines of the text go into the control information:
// each with its ^A, no CR, ended by a NUL; clen counts them. PATH and Via
// stay in the text after the body, where tossers add theirs. A text without
// kludges has no control information (clen 0).
TEST_F(SquishArea, KludgesAreWrittenIntoTheControlInformation) {
  Create();
  auto base = Open();
  const std::string text =
      "\x01MSGID: 2:240/500 0000000a\r\x01REPLY: 2:240/1 12345678\rHello\r"
      "\x01PID: Kelvane\r\x01PATH: 240/500\r\x01Via 2:240/500\r";
  ASSERT_EQ(Write(*base, "Sysop", text), 0);
  ASSERT_EQ(Write(*base, "Sysop", "plain\r"), 0);
  const std::string control =
      std::string("\x01MSGID: 2:240/500 0000000a\x01REPLY: 2:240/1 12345678\x01PID: Kelvane") +
      '\0';
  const std::string body = std::string("Hello\r\x01PATH: 240/500\r\x01Via 2:240/500\r") + '\0';
  const std::string sqd = File(".sqd");
  EXPECT_EQ(U32At(sqd, 256 + 20), control.size()) << "clen";
  EXPECT_EQ(U32At(sqd, 256 + 16), 238 + control.size() + body.size()) << "msg_length";
  EXPECT_EQ(sqd.substr(256 + 28 + 238, control.size() + body.size()), control + body);
  const uint32_t second = U32At(File(".sqi"), 12);
  EXPECT_EQ(U32At(sqd, second + 20), 0u) << "no kludges, no control information";
  EXPECT_EQ(sqd.substr(second + 28 + 238), std::string("plain\r\0", 7));

  const auto all = All(*Open());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].second,
            (std::vector<std::string>{"\x01MSGID: 2:240/500 0000000a",
                                      "\x01REPLY: 2:240/1 12345678", "\x01PID: Kelvane", "Hello",
                                      "\x01PATH: 240/500", "\x01Via 2:240/500"}));
}

// SCAN marks a request that another program wrote: the attribute and the
// reply links are all that change in its header (umsgid, utc_ofs and the
// bytes after the addressee's NUL stay), and its index hash keeps the
// addressee's hash, now with the high bit of a received message.
TEST_F(SquishArea, MarkingAnotherProgramsMessageChangesOnlyAttributeAndReplyLinks) {
  tForeignSqMsg m;
  m.Control = std::string("\x01MSGID: 2:240/1 12345678\x01PID: other") + '\0';
  m.Replies[0] = 3;  // answered by someone else already
  PutForeign({m, m});
  const std::string before = File(".sqd");
  auto base = Open();
  base->SeekFirst(2);
  base->ReadHeader();
  base->RewindText();
  EXPECT_EQ(base->SetAttrs(maReceived, true), 0);
  ASSERT_EQ(base->UpdateHeader(), 0);
  EXPECT_EQ(U32At(File(".sqi"), 12 + 8), SquishHash("FileFix") | 0x80000000u);
  base->ReadHeader();
  EXPECT_EQ(base->SetNextReply(9), 0);
  ASSERT_EQ(base->UpdateHeader(), 0);

  const std::string after = File(".sqd");
  ASSERT_EQ(after.size(), before.size());
  const size_t msg = U32At(File(".sqi"), 12) + 28;
  std::string expected = before;
  PutU32At(expected, msg, 0x00020005);   // received now
  PutU32At(expected, msg + 178 + 4, 9);  // the second reply slot
  EXPECT_EQ(after, expected) << "nothing else changed";
  EXPECT_EQ(U32At(after, msg + 214), 2u) << "umsgid";
  const std::string sqi = File(".sqi");
  EXPECT_EQ(U32At(sqi, 8), SquishHash("FileFix")) << "the other message is not received";
  EXPECT_EQ(U32At(sqi, 20), SquishHash("FileFix") | 0x80000000u);
  EXPECT_EQ(sqi.size(), 24u);
}

// Every answer to a request takes the next free reply slot of the nine; the
// same answer twice takes one; when all nine are taken, the newest answer
// replaces the last. The first answer is the next reply a reader follows.
TEST_F(SquishArea, AnswersFillTheReplySlotsInTurn) {
  Create();
  auto base = Open();
  ASSERT_EQ(Write(*base, "FileFix", "%LIST\r"), 0);
  auto request = Open();
  request->SeekFirst(1);
  for (int32_t answer : {2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    request->ReadHeader();
    EXPECT_EQ(request->SetNextReply(answer), 0);
    ASSERT_EQ(request->UpdateHeader(), 0) << answer;
  }
  const std::string sqd = File(".sqd");
  std::vector<uint32_t> slots;
  for (size_t i = 0; i < 9; ++i) slots.push_back(U32At(sqd, 256 + 28 + 178 + 4 * i));
  EXPECT_EQ(slots, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 11}));
  auto reader = Open();
  reader->SeekFirst(1);
  reader->ReadHeader();
  EXPECT_EQ(reader->GetNextReply(), 2);
}

TEST_F(SquishArea, LocksOfOneObjectNestAndAnotherWriterWaits) {
  Create();
  auto a = Open();
  auto b = Open();
  EXPECT_TRUE(a->LockArea());
  EXPECT_TRUE(a->LockArea());
  ASSERT_EQ(Write(*a, "A", "under the lock"), 0);
  EXPECT_TRUE(a->UnlockArea());
  EXPECT_EQ(Write(*b, "B", "blocked"), kErrAccessDenied) << "the first lock still holds";
  EXPECT_GE(fs_.SleptMs(), 100u * 149) << "the holder was waited for";
  EXPECT_TRUE(a->UnlockArea());
  EXPECT_FALSE(a->UnlockArea());
  ASSERT_EQ(Write(*b, "B", "after"), 0);
  EXPECT_EQ(Open()->GetMessageCount(), 2);
}

// SCAN with DELREQ deletes each request after answering it; the walk still
// reaches the message after every deleted one.
TEST_F(SquishArea, WalkThatDeletesEveryMessageVisitsEachOne) {
  Create();
  auto base = Open();
  for (const char* text : {"1", "2", "3"}) ASSERT_EQ(Write(*base, "FileFix", text), 0);
  auto walker = Open();
  std::vector<int32_t> seen;
  // Deleting takes the current record out of the index, so SeekNext must go on from the message
  // number; stepping by position alone would skip message 2 after message 1 is gone.
  for (walker->SeekFirst(1); walker->SeekFound(); walker->SeekNext()) {
    walker->ReadHeader();
    seen.push_back(walker->GetMsgNumber());
    ASSERT_EQ(walker->KillMessage(), 0);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Open()->GetMessageCount(), 0);
  EXPECT_EQ(File(".sqi"), "");
}

// The text buffer holds 34000 bytes; what comes after is dropped, the
// closing NUL too, and reading ends where the stored text does.
TEST_F(SquishArea, TextBeyondTheBufferIsDropped) {
  Create();
  auto base = Open();
  std::string text;
  for (int i = 0; i < 500; ++i) text += std::string(79, 'a' + i % 26) + "\r";  // 40000 bytes
  ASSERT_EQ(Write(*base, "A", text), 0);
  // The stored length is cut as well, to 238 + 34000 = 34238 with no NUL counted, so a reader must
  // stop by length and not look for a NUL.
  EXPECT_EQ(U32At(File(".sqd"), 256 + 16), 238u + kSqTextMax) << "msg_length";
  size_t total = 0;
  for (const auto& [id, lines] : All(*Open())) {
    // The added 1 stands for the CR that ReadLine takes off; 425 lines of 79 + 1 bytes make 34000.
    for (const std::string& line : lines) total += line.size() + 1;
  }
  EXPECT_EQ(total, kSqTextMax) << "425 whole lines of 80 bytes";
}

// The two refusals have different codes: an object that is open itself reports that first, while a
// closed one finds the existing files. Neither may touch the stored message.
TEST_F(SquishArea, CreateRefusesAnExistingOrOpenBase) {
  Create();
  auto base = Open();
  ASSERT_EQ(Write(*base, "A", "kept"), 0);
  EXPECT_EQ(base->CreateArea(0, 0), kSqErrAreaOpen);
  tSquishMsgBase other(fs_);
  other.SetAreaPath(kPath);
  EXPECT_EQ(other.CreateArea(0, 0), kErrFileExists);
  EXPECT_EQ(Open()->GetMessageCount(), 1);
}

// Ids are message numbers, signed 32-bit: the last one is given out, and a
// base whose next id lies beyond it is refused at the open.
TEST_F(SquishArea, NextIdBeyondTheNumbersIsRefused) {
  Create();
  const std::string sqd = fs_.ReadFile(std::string(kPath) + ".sqd").value_or("");
  ASSERT_EQ(sqd.size(), 256u);
  struct {
    uint32_t uid;
    int16_t open;
  } cases[] = {
      {0x7FFFFFFFu, 0}, {0x80000000u, kErrNumbersExhausted}, {0xFFFFFFFFu, kErrNumbersExhausted}};
  for (const auto& c : cases) {
    std::string bytes = sqd;
    PutU32At(bytes, 20, c.uid);
    ASSERT_TRUE(fs_.WriteFile(std::string(kPath) + ".sqd", bytes));
    tSquishMsgBase base(fs_);
    base.SetAreaPath(kPath);
    ASSERT_EQ(base.OpenArea(), c.open) << c.uid;
    if (c.open != 0) continue;
    EXPECT_EQ(base.GetHighestNumber(), INT32_MAX - 1);
    ASSERT_EQ(Write(base, "A", "the last id"), 0);
    EXPECT_EQ(base.GetMsgNumber(), INT32_MAX);
    (void)base.CloseArea();
    tSquishMsgBase again(fs_);
    again.SetAreaPath(kPath);
    EXPECT_EQ(again.OpenArea(), kErrNumbersExhausted) << "no id left";
  }
}

}  // namespace
}  // namespace kv
