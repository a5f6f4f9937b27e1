// The Hudson base in its own bytes: the files a new base gets, the records a
// message leaves, boards sharing one base, deletion and the counters, and
// damaged bases that must be refused or read without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "msgbase/hudson_msg.h"
#include "util/le.h"

namespace kv {
namespace {

// Ends in the separator, while the paths given to SetAreaPath leave it off: an area path is the
// board as three digits and then the directory, so board 12 is "012C:\\HUDSON".
constexpr const char* kDir = "C:\\HUDSON\\";

// Tests work on files in memory. Bases from Open share fs_ unless another platform is passed, so a
// second object sees what the first one wrote, as another program would. Googletest builds a new
// fixture for each test, so a test starts with no files.
class HudsonBase : public ::testing::Test {
 protected:
  std::unique_ptr<tHudsonMsgBase> Open(int board, tAreaKind kind = akNetmail,
                                       tPlatform* platform = nullptr) {
    auto base = std::make_unique<tHudsonMsgBase>(platform ? *platform : fs_);
    char number[8];
    std::snprintf(number, sizeof number, "%03d", board);
    base->SetAreaPath(std::string(number) + "C:\\HUDSON");
    // An EXPECT does not stop the test: after a failed open the caller still gets the object, and
    // later checks fail as well.
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(kind);
    return base;
  }
  // Before the text: setters of the test's own.
  static int16_t Write(tHudsonMsgBase& base, const std::string& to, const std::string& text,
                       const std::function<void(tHudsonMsgBase&)>& more = {}) {
    // The order matters: the caller's setters run on a message already begun but before the fixed
    // fields, so a To, address or subject set in more would be replaced. Attributes, date and time
    // are left as the caller set them.
    base.StartNewMessage();
    if (more) more(base);
    base.SetTo(to);
    base.SetDest(ParseAddress("2:240/1"));
    base.SetFrom("Sam");
    base.SetOrig(ParseAddress("2:240/500"));
    base.SetSubject("subject");
    base.WriteText(text);
    return base.WriteMessage();
  }
  std::string File(const std::string& name) { return fs_.ReadFile(kDir + name).value_or("<none>"); }
  uint16_t Word(const std::string& name, size_t offset) {
    // The string from File lives until the end of this full expression, which covers GetU16. Kept
    // in a named reader, the view would point at freed memory.
    return tLeReader(std::string_view(File(name)).substr(offset)).GetU16();
  }

  tMemPlatform fs_;
};

TEST_F(HudsonBase, OpeningAnEmptyDirectoryMakesTheBase) {
  auto base = Open(12);
  EXPECT_EQ(base->Board(), 12);
  EXPECT_EQ(base->Directory(), kDir);
  std::string info(kHudInfoSize, '\0');
  info[0] = 1;  // lowest number
  // Comparing the whole record also pins the highest number, the active count and all the board
  // words at zero.
  EXPECT_EQ(File("MSGINFO.BBS"), info);
  for (const char* name : {"MSGHDR.BBS", "MSGTXT.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS"}) {
    EXPECT_EQ(File(name), "") << name;
  }
  base->SeekFirst(1);
  EXPECT_FALSE(base->SeekFound());
}

TEST_F(HudsonBase, RefusesBoardsOutsideTheRangeAndDamagedFileSets) {
  struct {
    const char* what;
    const char* identifier;
    std::string drop, grow;  // a file removed, a file 3 bytes longer
    int16_t code;
  } cases[] = {
      {"board 0", "000C:\\HUDSON", "", "", kHudErrBoard},
      {"board 201", "201C:\\HUDSON", "", "", kHudErrBoard},
      {"no number", "C:\\HUDSON", "", "", kHudErrBoard},
      // Without MSGINFO.BBS but with text: someone's base, not a creation that stopped.
      {"MSGINFO.BBS missing", "012C:\\HUDSON", "MSGINFO.BBS", "MSGTXT.BBS", kHudErrInconsistent},
      {"MSGIDX.BBS one record more", "012C:\\HUDSON", "", "MSGIDX.BBS", kHudErrInconsistent},
      {"MSGINFO.BBS of the wrong size", "012C:\\HUDSON", "", "MSGINFO.BBS", kHudErrInconsistent},
  };
  // The three board cases drop and grow nothing, so they start with no files at all and must be
  // refused for the number alone. The others open board 12 of a base created through board 1,
  // since the files belong to the base and not to a board.
  for (const auto& c : cases) {
    tMemPlatform fs;
    if (!c.drop.empty() || !c.grow.empty()) {
      tHudsonMsgBase made(fs);
      made.SetAreaPath("001C:\\HUDSON");
      ASSERT_EQ(made.CreateArea(0, 0), 0);
      if (!c.drop.empty()) {
        ASSERT_EQ(fs.Remove(kDir + c.drop), 0);
      }
      if (!c.grow.empty()) {
        // Three bytes are one whole index record, so MSGIDX.BBS stays well formed but holds one
        // record more than there are headers. The same bytes give MSGINFO.BBS a wrong size and
        // make MSGTXT.BBS non-empty.
        const std::string grown = fs.ReadFile(kDir + c.grow).value_or("") + "xyz";
        ASSERT_TRUE(fs.WriteFile(kDir + c.grow, grown));
      }
    }
    // Counted after the set-up, so that files made for the case itself are not held against the
    // open.
    const auto before = fs.Created().size();
    tHudsonMsgBase base(fs);
    base.SetAreaPath(c.identifier);
    EXPECT_EQ(base.OpenArea(), c.code) << c.what;
    EXPECT_EQ(fs.Created().size(), before) << c.what << ": nothing is made or repaired";
  }
}

TEST_F(HudsonBase, FirstMessageLeavesItsRecordsAndCounts) {
  auto base = Open(12);
  ASSERT_EQ(Write(*base, "FileFix", "abc\r",
                  [](tHudsonMsgBase& b) {
                    b.SetAttrs(maPrivate, true);
                    b.SetDate("12/24/99");
                    b.SetTime("9:05");
                  }),
            0);
  EXPECT_EQ(base->GetMsgNumber(), 1);
  EXPECT_EQ(base->GetPosition(), 0);
  // An index record is the number as a little-endian word and then the board, here 1 and 12. The
  // explicit length is needed because the literal holds a zero byte, which would otherwise end it.
  EXPECT_EQ(File("MSGIDX.BBS"), std::string("\x01\x00\x0c", 3));
  EXPECT_EQ(Word("MSGINFO.BBS", 2), 1) << "highest";
  EXPECT_EQ(Word("MSGINFO.BBS", 4), 1) << "active";
  // The word of board n lies at 4 + 2n, so board 12 is at 28, and board 1 at 6 comes right after
  // the active count at 4.
  EXPECT_EQ(Word("MSGINFO.BBS", 4 + 2 * 12), 1) << "board 12";
  const std::string hdr = File("MSGHDR.BBS");
  // An ASSERT, since the lines below index into this record.
  ASSERT_EQ(hdr.size(), kHudHeaderSize);
  EXPECT_EQ(Word("MSGHDR.BBS", 8), 0) << "first text block";
  EXPECT_EQ(Word("MSGHDR.BBS", 10), 1) << "blocks";
  EXPECT_EQ(Word("MSGHDR.BBS", 12), 240) << "destination net";
  EXPECT_EQ(Word("MSGHDR.BBS", 18), 500) << "origin node";
  EXPECT_EQ(hdr[20], 2) << "destination zone";
  // Waiting for the tosser to export it: unmoved outgoing netmail.
  EXPECT_EQ(static_cast<uint8_t>(hdr[24]), kHudMaNetmail | kHudMaNetPending | kHudMaPrivate);
  EXPECT_EQ(hdr[26], 12) << "board";
  // Strings carry a length byte in front: time at 27 with 5 characters ends at 32, so the date
  // starts at 33, and with 8 characters ends at 41, before the addressee at 42. The literals are
  // split because a hex escape takes all the hex digits that follow it: "\x0509" would be one
  // escape. The time given as 9:05 is padded, and the slashes of the date become dashes.
  EXPECT_EQ(hdr.substr(27, 6), std::string("\x05"
                                           "09:05"));
  EXPECT_EQ(hdr.substr(33, 9), std::string("\x08"
                                           "12-24-99"));
  EXPECT_EQ(hdr.substr(42, 8), std::string("\x07"
                                           "FileFix"));
  EXPECT_EQ(File("MSGTOIDX.BBS").substr(0, 8), std::string("\x07"
                                                           "FileFix"));
  const std::string txt = File("MSGTXT.BBS");
  // Four characters still take a whole block; the length byte tells how much of it is text.
  ASSERT_EQ(txt.size(), kHudBlockSize);
  EXPECT_EQ(txt.substr(0, 5), std::string("\x04"
                                          "abc\r"));
}

TEST_F(HudsonBase, TextsFillBlocksAndStopAtTheBuffer) {
  struct {
    const char* what;
    std::string text;
    std::vector<uint8_t> lengths;
    bool endsWithCr;
  } cases[] = {
      {"300 characters and CR", std::string(300, 'x') + "\r", {255, 46}, true},
      {"no text", "", {0}, false},
      {"255 exactly, CR added", std::string(254, 'x'), {255}, true},
      {"beyond the buffer", std::string(kHudTextMax + 10, 'x'), std::vector<uint8_t>(64, 255),
       false},
  };
  // A block holds 255 characters behind its length byte: 300 and a CR are 301, so 255 + 46. With
  // 254 the added CR just fills the block. An empty text still gets one block, of length 0. The
  // overlong text stops at 64 full blocks, 16320 characters, with no CR at its end.
  for (const auto& c : cases) {
    tMemPlatform fs;
    auto base = Open(1, akEchomail, &fs);
    ASSERT_EQ(Write(*base, "All", c.text), 0) << c.what;
    const std::string txt = fs.ReadFile(std::string(kDir) + "MSGTXT.BBS").value_or("");
    ASSERT_EQ(txt.size(), c.lengths.size() * kHudBlockSize) << c.what;
    for (size_t b = 0; b < c.lengths.size(); ++b) {
      EXPECT_EQ(static_cast<uint8_t>(txt[b * kHudBlockSize]), c.lengths[b]) << c.what << b;
    }
    const size_t last = (c.lengths.size() - 1) * kHudBlockSize;
    // With length 0 the index below would hit the length byte itself instead of a last character.
    if (c.lengths.back() > 0) {
      EXPECT_EQ(txt[last + c.lengths.back()] == '\r', c.endsWithCr) << c.what;
    }
  }
}

// A new message carries the unmoved-outgoing bit of its board's kind, so
// that a Hudson tosser exports it; a local board's message has none.
TEST_F(HudsonBase, NetmailCarriesPointsInTheTextAndItsOwnBit) {
  for (tAreaKind kind : {akNetmail, akEchomail, akLocal}) {
    tMemPlatform fs;
    auto base = Open(3, kind, &fs);
    base->StartNewMessage();
    base->SetDest(ParseAddress("2:240/1.5"));
    base->SetOrig(ParseAddress("2:240/500"));
    base->WriteLine("hello");
    ASSERT_EQ(base->WriteMessage(), 0);
    const std::string txt = fs.ReadFile(std::string(kDir) + "MSGTXT.BBS").value_or("");
    const std::string hdr = fs.ReadFile(std::string(kDir) + "MSGHDR.BBS").value_or("");
    if (kind == akNetmail) {
      // The header has the net and node, so the point travels as a control line ahead of the text.
      // After the length byte come 14 characters: the 0x01, "TOPT 5", a CR, "hello" and a CR.
      EXPECT_EQ(txt.substr(1, 14), "\x01TOPT 5\rhello\r");
      EXPECT_EQ(static_cast<uint8_t>(hdr[24]), kHudMaNetmail | kHudMaNetPending);
      // No seek is needed, as writing leaves the base on the new message. The address must come
      // back with its point, which the reader has to take from the text.
      base->ReadHeader();
      EXPECT_EQ(FormatAddress(base->GetDest()), "2:240/1.5");
    } else {
      EXPECT_EQ(txt.substr(1, 6), "hello\r");
      EXPECT_EQ(static_cast<uint8_t>(hdr[24]), kind == akEchomail ? kHudMaEchoPending : 0)
          << "kind " << int{kind};
    }
  }
}

TEST_F(HudsonBase, BoardsShareNumbersAndSeeksPassOverOthers) {
  auto mine = Open(12);
  auto other = Open(5);
  for (int n = 1; n <= 9; ++n) {
    // Numbers run through the whole base: board 12 gets 3, 7 and 9, board 5 gets 1, 2, 4, 5, 6 and
    // 8. A seek from 5 on board 12 therefore lands on 7, the second of that board.
    ASSERT_EQ(Write((n == 3 || n == 7 || n == 9) ? *mine : *other, "All", "x"), 0);
  }
  mine->SeekFirst(5);
  ASSERT_TRUE(mine->SeekFound());
  EXPECT_EQ(mine->GetMsgNumber(), 7);
  EXPECT_EQ(mine->GetOrdinal(), 2);
  mine->SeekNext();
  EXPECT_EQ(mine->GetMsgNumber(), 9);
  EXPECT_EQ(mine->GetOrdinal(), 3);
  mine->SeekNext();
  EXPECT_FALSE(mine->SeekFound());
  EXPECT_EQ(mine->GetMessageCount(), 3);
  EXPECT_EQ(other->GetMessageCount(), 6);
  EXPECT_EQ(Word("MSGINFO.BBS", 4), 9);

  // The last message of the board: at the highest number, or before it.
  auto last = [](tHudsonMsgBase& base) {
    // The highest number is that of the whole base, 9 here. Board 5 has no message there, so the
    // seek finds nothing and SeekPrior steps back to 8.
    base.SeekFirst(base.GetHighestNumber());
    if (!base.SeekFound()) base.SeekPrior();
    return base.SeekFound() ? base.GetMsgNumber() : 0;
  };
  EXPECT_EQ(last(*other), 8);
  EXPECT_EQ(last(*mine), 9);
  // The call of last just above left mine on message 9, which is the one read and killed.
  mine->ReadHeader();
  ASSERT_EQ(mine->KillMessage(), 0);
  EXPECT_EQ(last(*mine), 7) << "the highest is gone: the one below it is last";
  mine->SeekPrior();
  EXPECT_EQ(mine->GetMsgNumber(), 3);
  mine->SeekPrior();
  EXPECT_FALSE(mine->SeekFound());
}

TEST_F(HudsonBase, KillMarksTheRecordsAndCountsOnce) {
  auto base = Open(12);
  ASSERT_EQ(Write(*base, "Joe", "a"), 0);
  ASSERT_EQ(Write(*base, "Ann", "b"), 0);
  base->SeekFirst(2);
  base->ReadHeader();
  ASSERT_EQ(base->SetAttrs(maReceived, true), 0);
  ASSERT_EQ(base->UpdateHeader(), 0);
  // Marking a message received overwrites its addressee in MSGTOIDX.BBS with a text of 12
  // characters, 0x0c. The second record is checked because message 2 was marked.
  EXPECT_EQ(File("MSGTOIDX.BBS").substr(kHudToIdxSize, 13), "\x0c* Received *");
  base->SeekFirst(1);
  base->ReadHeader();
  // The second round kills the same message again: it must succeed and leave both counts at 1, not
  // take them to 0.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(base->KillMessage(), 0);
    EXPECT_EQ(Word("MSGINFO.BBS", 4), 1) << round;
    EXPECT_EQ(Word("MSGINFO.BBS", 4 + 2 * 12), 1) << round;
  }
  // The number becomes 0xFFFF while the board byte stays, and the record keeps its place, so
  // positions of later messages do not move.
  EXPECT_EQ(File("MSGIDX.BBS").substr(0, 3), std::string("\xff\xff\x0c", 3));
  EXPECT_EQ(File("MSGTOIDX.BBS").substr(0, 12), "\x0b* Deleted *");
  EXPECT_EQ(File("MSGHDR.BBS")[24] & kHudMaDeleted, kHudMaDeleted);
  base->SeekFirst(1);
  EXPECT_EQ(base->GetMsgNumber(), 2) << "seeks pass over the deleted message";
}

TEST_F(HudsonBase, LastReadWordsPerBoard) {
  auto base = Open(17);
  EXPECT_EQ(base->GetLastRead(), 0);
  EXPECT_EQ(base->SetLastRead(25), 0);
  std::string want(kHudLastReadSize, '\0');
  // Here board n has its word at 2(n - 1), with no counters in front: board 17 is at 32. The first
  // SetLastRead makes the file at its full size.
  want[32] = 25;
  EXPECT_EQ(File("LASTREAD.BBS"), want);
  EXPECT_EQ(base->GetLastRead(), 25);
}

// A creation that fails (a full disk) or is killed part way leaves no base
// that later opens refuse: MSGINFO.BBS comes whole or not at all, and the
// next open makes the base as if it had never been begun.
TEST_F(HudsonBase, ACreationThatStopsPartWayIsMadeAgainByTheNextOpen) {
  struct {
    const char* what;
    tFaultOp op;
    uint32_t nth;
    size_t keep;  // bytes a failed write still writes
  } cases[] = {
      {"full disk in MSGINFO.BBS", foWrite, 1, 0},
      {"MSGINFO.BBS cut short", foWrite, 1, 100},
      {"MSGINFO.BBS not put in place", foReplace, 1, 0},
      {"third file not created", foOpen, 3, 0},
  };
  for (const auto& c : cases) {
    tMemPlatform fs;
    // Faults sit in a wrapper around fs, so the second open below goes straight to fs and meets
    // just what the failed one left behind.
    tFaultyPlatform faulty(fs);
    faulty.FailOn(c.op, kErrDiskWrite, c.nth);
    faulty.ShortWrites(c.keep);
    tHudsonMsgBase failing(faulty);
    failing.SetAreaPath("001C:\\HUDSON");
    EXPECT_NE(failing.OpenArea(), 0) << c.what;
    EXPECT_FALSE(fs.ReadFile(kDir + std::string("MSGINFO.BBS"))) << c.what;
    // The temporary name must be gone too, not just the final one.
    EXPECT_FALSE(fs.ReadFile(kDir + std::string("MSGINFO.BB$"))) << c.what;
    tHudsonMsgBase next(fs);
    next.SetAreaPath("001C:\\HUDSON");
    ASSERT_EQ(next.OpenArea(), 0) << c.what;
    next.SetAreaKind(akNetmail);
    EXPECT_EQ(Write(next, "All", "x"), 0) << c.what;
    EXPECT_EQ(next.GetMessageCount(), 1) << c.what;
  }
}

// An append stopped by a kill, at each of its steps, is put right by the
// next open: the message is there whole with its counts, or not at all.
TEST_F(HudsonBase, AnAppendStoppedPartWayIsPutRightByTheNextOpen) {
  {
    auto base = Open(3);
    ASSERT_EQ(Write(*base, "All", "first"), 0);
  }
  // The states of a stopped append are put together by hand from copies taken before and after the
  // second message. MSGTXT.BBS is not among them: text is written first, so it holds the second
  // text in all the cases.
  const std::map<std::string, std::string> before = {{"MSGHDR.BBS", File("MSGHDR.BBS")},
                                                     {"MSGTOIDX.BBS", File("MSGTOIDX.BBS")},
                                                     {"MSGIDX.BBS", File("MSGIDX.BBS")},
                                                     {"MSGINFO.BBS", File("MSGINFO.BBS")}};
  {
    auto base = Open(3);
    ASSERT_EQ(Write(*base, "All", "second"), 0);
  }
  const std::string wholeInfo = File("MSGINFO.BBS");
  // What the files held after each step of the second append: the text is
  // written first, then header, addressee and index records, then the counts.
  struct {
    const char* what;
    std::vector<std::string> done;  // files holding the second message
    int messages;
  } cases[] = {
      {"header only", {"MSGHDR.BBS"}, 1},
      {"header and addressee", {"MSGHDR.BBS", "MSGTOIDX.BBS"}, 1},
      {"all records, no counts", {"MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}, 2},
  };
  const std::map<std::string, std::string> after = {{"MSGHDR.BBS", File("MSGHDR.BBS")},
                                                    {"MSGTOIDX.BBS", File("MSGTOIDX.BBS")},
                                                    {"MSGIDX.BBS", File("MSGIDX.BBS")}};
  for (const auto& c : cases) {
    for (const auto& [name, bytes] : before) {
      const bool done = std::find(c.done.begin(), c.done.end(), name) != c.done.end();
      // Files not yet reached go back to one message, which also undoes the third message of the
      // case before.
      ASSERT_TRUE(fs_.WriteFile(kDir + name, done ? after.at(name) : bytes));
    }
    auto base = Open(3);
    // The index record decides. Without it the header and addressee records are cut off again and
    // one message remains; with it the message stands and the counts are brought up to it.
    EXPECT_EQ(base->GetMessageCount(), c.messages) << c.what;
    EXPECT_EQ(File("MSGHDR.BBS").size(), c.messages * kHudHeaderSize) << c.what;
    EXPECT_EQ(File("MSGINFO.BBS"), c.messages == 2 ? wholeInfo : before.at("MSGINFO.BBS"))
        << c.what;
    // A further write shows that the repaired files line up well enough to be appended to.
    ASSERT_EQ(Write(*base, "All", "third"), 0) << c.what;
    EXPECT_EQ(base->GetMessageCount(), c.messages + 1) << c.what;
  }
}

// A write that cannot be made lets go of the lock it took: another writer
// goes on at once.
TEST_F(HudsonBase, FailedWritesAndKillsReleaseTheLock) {
  tFaultyPlatform faulty(fs_);
  // Opened before the faults are set, so the open itself succeeds and the failures fall on the
  // write and the kill.
  auto failing = Open(1, akNetmail, &faulty);
  auto other = Open(1);
  ASSERT_EQ(Write(*other, "All", "first"), 0);
  faulty.FailAlways(foWrite, kErrDiskWrite);
  EXPECT_EQ(Write(*failing, "All", "x"), kErrDiskWrite);
  failing->SeekFirst(1);
  failing->ReadHeader();
  EXPECT_NE(failing->KillMessage(), 0);
  faulty.ClearFaults();
  ASSERT_EQ(Write(*other, "All", "second"), 0);
  // A lock left behind would make the other writer wait, and the memory platform would count that
  // as sleep.
  EXPECT_EQ(fs_.SleptMs(), 0u) << "nobody waited for a lock";
  EXPECT_EQ(other->GetMessageCount(), 2);
  EXPECT_EQ(File("MSGHDR.BBS").size(), 2 * kHudHeaderSize) << "nothing half-written stays";

  ASSERT_TRUE(fs_.WriteFile(std::string(kDir) + "MSGTXT.BBS",
                            std::string((kHudTextFileBlocksMax + 1) * kHudBlockSize, '\0')));
  // The faults are cleared by now, so this refusal comes from the size of the text file, one block
  // over the limit.
  EXPECT_EQ(Write(*failing, "All", "x"), kHudErrTextFull);
  ASSERT_TRUE(fs_.WriteFile(std::string(kDir) + "MSGTXT.BBS",
                            std::string(kHudTextFileBlocksMax * kHudBlockSize, '\0')));
  // Exactly at the limit a message still fits. The other object writes it, so the refused write
  // above must have released its lock as well.
  EXPECT_EQ(Write(*other, "All", "still fits"), 0);
  EXPECT_EQ(fs_.SleptMs(), 0u);
}

// Counters behind the header file (another program's crash) hand out no
// number twice and never wrap below zero.
TEST_F(HudsonBase, CountersThatDisagreeAreNotMadeWorse) {
  auto base = Open(4);
  for (int n = 0; n < 3; ++n) ASSERT_EQ(Write(*base, "All", "x"), 0);
  // Highest and active drop to zero while three headers remain. Numbering from this record alone
  // would give the next message number 1 again.
  std::string info(kHudInfoSize, '\0');
  info[0] = 1;
  ASSERT_TRUE(fs_.WriteFile(std::string(kDir) + "MSGINFO.BBS", info));
  ASSERT_EQ(Write(*base, "All", "y"), 0);
  EXPECT_EQ(base->GetMsgNumber(), 4);
  base->SeekFirst(1);
  base->ReadHeader();
  ASSERT_EQ(base->KillMessage(), 0);
  // Message 1 a second time, which must not count. The new message made the active count 1 and the
  // first kill made it 0, so killing message 2 next is what would wrap.
  ASSERT_EQ(base->KillMessage(), 0);
  base->SeekFirst(2);
  base->ReadHeader();
  ASSERT_EQ(base->KillMessage(), 0);
  EXPECT_EQ(Word("MSGINFO.BBS", 2), 4);
  EXPECT_EQ(Word("MSGINFO.BBS", 4), 0) << "no wrap to 65535";
  EXPECT_EQ(Word("MSGINFO.BBS", 4 + 2 * 4), 0);
}

// Damaged records: text blocks beyond MSGTXT.BBS, length bytes beyond their
// fields, an index that names a header of another number.
TEST_F(HudsonBase, DamagedRecordsReadWithoutHarm) {
  auto base = Open(9);
  ASSERT_EQ(Write(*base, "All", "good\r"), 0);
  ASSERT_EQ(Write(*base, "All", "second\r"), 0);
  std::string hdr = File("MSGHDR.BBS");
  hdr[8] = '\x00';
  // Little-endian with the byte before: 0x7f00, block 32512, while the text file has two blocks.
  hdr[9] = '\x7f';   // first block far beyond the file
  hdr[10] = '\xff';  // and 255 blocks
  hdr[42] = '\xc8';  // addressee length 200
  hdr[114] = '\xff';
  ASSERT_TRUE(fs_.WriteFile(std::string(kDir) + "MSGHDR.BBS", hdr));
  std::string idx = File("MSGIDX.BBS");
  // Low byte of the number in the second three-byte record; its header still says 2.
  idx[3] = '\x09';  // the second record claims number 9
  ASSERT_TRUE(fs_.WriteFile(std::string(kDir) + "MSGIDX.BBS", idx));
  const std::string before = File("MSGTXT.BBS");

  auto reader = Open(9);
  std::vector<std::string> seen;
  // Both records must still be visited, the mismatched one too, and names and subjects must stay
  // within their fields whatever the length bytes claim.
  for (reader->SeekFirst(1); reader->SeekFound(); reader->SeekNext()) {
    reader->ReadHeader();
    reader->RewindText();
    seen.push_back(reader->GetTo() + "|" + reader->ReadLine());
    EXPECT_LE(reader->GetTo().size(), kHudNameMax);
    EXPECT_LE(reader->GetSubject().size(), kHudSubjectMax);
  }
  ASSERT_EQ(seen.size(), 2u);
  // The addressee is left out of the comparison, as its length byte was damaged; its size is
  // checked in the loop.
  EXPECT_EQ(seen[0].substr(seen[0].find('|')), "|") << "no text where the blocks are missing";
  EXPECT_EQ(seen[1], "All|second");
  EXPECT_EQ(File("MSGTXT.BBS"), before);

  // The base has two headers, so position 50 is past the end. A write there would stretch the
  // file, hence the comparison with the whole of hdr below.
  reader->SetPosition(50);  // no header there
  reader->ReadHeader();
  EXPECT_EQ(reader->UpdateHeader(), kHudErrNoMessage);
  EXPECT_EQ(reader->KillMessage(), kHudErrNoMessage);
  EXPECT_EQ(File("MSGHDR.BBS"), hdr) << "nothing written beyond the headers";
}

}  // namespace
}  // namespace kv
