// *.MSG numbers: the directory listing, new numbers, killing, reply links
// between two objects on one area, lastread.bbs.
#include <gtest/gtest.h>

#include "fakes/faulty_platform.h"
#include "fakes/forwarding_platform.h"
#include "fido_fixture.h"

namespace kv {
namespace {

using namespace std::string_literals;

// Checks how message numbers follow from the file names in the area directory, and what happens
// when another program or a second object changes that directory after it was listed. Visit walks
// an area until SeekFound turns false, and WriteOne stores a one-line message and returns the
// number it got; the tests hold those numbers against the files. Later tests cover killing, reply
// links, the read mark, the last-read word, and failures injected through the platform, after
// which no file may be left behind.
std::vector<int32_t> Visit(tMsgBase& base) {
  std::vector<int32_t> seen;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) seen.push_back(base.GetMsgNumber());
  return seen;
}

// Takes the WriteMessage overload with a header and a complete text, so StartNewMessage is not
// needed. AddTextLine ends the line with a CR.
int32_t WriteOne(tMsgBase& base, std::string_view line) {
  std::string text;
  AddTextLine(text, line);
  EXPECT_EQ(base.WriteMessage(tMsgHeader(), text), 0) << line;
  return base.GetMsgNumber();
}

TEST_F(FidoArea, NumbersComeFromTheDirectory) {
  tHandHeader h;
  // A name counts when it is a number from 1 to 65535 followed by .MSG in upper, lower or mixed
  // case. 0 and 70000 are out of range, and the last four names do not have that form, like
  // ABC.MSG.
  for (const char* name : {"1.MSG", "2.msg", "7.Msg", "ABC.MSG", "0.MSG", "70000.MSG", "3.TXT",
                           "4.MSG.BAK", "x5.msg"}) {
    Put(name, h.Bytes());
  }
  auto base = Open();
  EXPECT_EQ(Visit(*base), (std::vector<int32_t>{1, 2, 7}));
  EXPECT_FALSE(base->SeekFound());
  EXPECT_EQ(base->GetHighestNumber(), 7);
  EXPECT_EQ(base->GetMessageCount(), 3);
  base->SeekFirst(7);
  // The ordinal counts messages that exist: 7 is the third after 1 and 2, while the shown number
  // stays 7.
  EXPECT_EQ(base->GetOrdinal(), 3);
  EXPECT_EQ(base->GetShownNumber(), 7);
  base->SeekPrior();
  EXPECT_EQ(base->GetMsgNumber(), 2);
  // 3 has no file, so the seek moves up to 7.
  base->SeekFirst(3);
  EXPECT_EQ(base->GetMsgNumber(), 7);
  // The new number is the highest plus one; the gap from 3 to 6 is not filled.
  EXPECT_EQ(WriteOne(*base, "new"), 8);
  EXPECT_EQ(Content("8.msg").substr(190), "new\r"s + '\0');
  EXPECT_EQ(Visit(*base), (std::vector<int32_t>{1, 2, 7, 8}));
}

TEST_F(FidoArea, EmptyArea) {
  auto base = Open();
  EXPECT_EQ(Visit(*base), std::vector<int32_t>{});
  EXPECT_EQ(base->GetHighestNumber(), 0);
  EXPECT_EQ(WriteOne(*base, "first"), 2);
  EXPECT_EQ(WriteOne(*base, "second"), 3);
}

// Mail tossers keep 1.msg as their high-water mark and never export it: a
// new message must never be 1.msg, however the area looks.
TEST_F(FidoArea, NewMessagesNeverTakeNumberOne) {
  // The number chosen is the highest one listed plus one, but at least 2. A 1.msg that turns up
  // later does not collide with that choice, whereas a 2.msg does and pushes the message on to 3.
  struct {
    const char* what;
    std::vector<const char*> before;
    const char* takenMeanwhile;  // by another program after our listing
    std::vector<std::string> after;
  } cases[] = {
      {"empty area", {}, nullptr, {"2.msg"}},
      {"only the high-water mark", {"1.msg"}, nullptr, {"1.msg", "2.msg"}},
      {"mark in upper case", {"1.MSG"}, nullptr, {"1.MSG", "2.msg"}},
      {"others but no mark", {"3.msg"}, nullptr, {"3.msg", "4.msg"}},
      {"mark written meanwhile", {}, "1.msg", {"1.msg", "2.msg"}},
      {"2.msg written meanwhile", {}, "2.msg", {"2.msg", "3.msg"}},
  };
  tHandHeader h;
  for (const auto& c : cases) {
    // Empties the area after the case before. Names returns a list of its own, so removing files
    // does not disturb the loop.
    for (const std::string& name : Names()) ASSERT_EQ(fs_.Remove("C:\\MAIL\\" + name), 0);
    for (const char* name : c.before) Put(name, h.Bytes());
    auto base = Open();
    // Written after Open has listed the directory, so the object's picture of it is out of date
    // when it picks a number.
    if (c.takenMeanwhile != nullptr) Put(c.takenMeanwhile, h.Bytes() + "theirs"s);
    base->StartNewMessage();
    base->WriteLine("ours");
    ASSERT_EQ(base->WriteMessage(), 0) << c.what;
    EXPECT_EQ(Names(), c.after) << c.what;
    // The expected names are in sorted order, and the last one is our message.
    EXPECT_EQ(Content(c.after.back()).substr(190), "ours\r"s + '\0') << c.what;
  }
}

// 65535.msg is the last number: a new message after it is refused with a
// code that says so, and no file is left behind.
TEST_F(FidoArea, NoNewMessageAfterTheLastNumber) {
  tHandHeader h;
  Put("65535.msg", h.Bytes());
  auto base = Open();
  base->StartNewMessage();
  base->WriteLine("one too many");
  EXPECT_EQ(base->WriteMessage(), kErrNumbersExhausted);
  EXPECT_EQ(Names(), std::vector<std::string>{"65535.msg"});
  // INT32_MIN is the edge for arithmetic on the start number: taking one from it would overflow.
  base->SeekFirst(INT32_MIN);
  EXPECT_EQ(base->GetMsgNumber(), 65535) << "a seek from below the numbers starts at the first";
}

TEST_F(FidoArea, NumberTakenByAnotherProgramIsSkipped) {
  tHandHeader h;
  Put("1.msg", h.Bytes());
  auto base = Open();
  // The letter case differs from the 2.msg that would be chosen, yet the name counts as taken.
  Put("2.MSG", h.Bytes() + "theirs"s);  // written after our listing
  EXPECT_EQ(WriteOne(*base, "ours"), 3);
  EXPECT_EQ(Content("2.MSG").substr(190), "theirs");
  EXPECT_EQ(Content("3.msg").substr(190), "ours\r"s + '\0');
}

// Another writer that gets each chosen name first, a dozen times in a row:
// the message still goes in, after the others', which stay as they were.
TEST_F(FidoArea, NameLostOverAndOverStillStoresTheMessage) {
  // A message is finished under a temporary name and gets its number by Rename, so that is the
  // moment a number can be lost. This platform creates the target just before it passes the rename
  // on, which then finds the name in use. Targets that do not end in .msg are left alone.
  class tRacingWriter : public tForwardingPlatform {
   public:
    explicit tRacingWriter(tMemPlatform& fs) : tForwardingPlatform(fs), fs_(fs) {}
    int16_t Rename(std::string_view from, std::string_view to) override {
      if (wins_ < 12 && to.ends_with(".msg")) {
        ++wins_;
        EXPECT_TRUE(fs_.WriteFile(std::string(to), "theirs " + std::to_string(wins_)));
      }
      return tForwardingPlatform::Rename(from, to);
    }
    int wins_ = 0;

   private:
    tMemPlatform& fs_;
  };
  tRacingWriter racing(fs_);
  tFidoMsgBase base(racing);
  base.SetAreaPath("C:\\MAIL");
  ASSERT_EQ(base.OpenArea(), 0);
  base.SetAreaKind(akNetmail);
  // The twelve lost names are 2 to 13, which leaves 14.
  EXPECT_EQ(WriteOne(base, "ours"), 14);
  EXPECT_EQ(racing.wins_, 12);
  EXPECT_EQ(Content("2.msg"), "theirs 1");
  EXPECT_EQ(Content("13.msg"), "theirs 12");
  EXPECT_EQ(Content("14.msg").substr(190), "ours\r"s + '\0');
}

TEST_F(FidoArea, TwoObjectsOnOneAreaNumberInTurn) {
  auto a = Open();
  auto b = Open();
  EXPECT_EQ(WriteOne(*a, "a1"), 2);
  EXPECT_EQ(WriteOne(*b, "b1"), 3);  // 2 is b's chosen name: b looks again
  // a knows of its own 2.msg, but 3.msg came from b, so a too has to move past a number it had not
  // listed.
  EXPECT_EQ(WriteOne(*a, "a2"), 4);
  EXPECT_EQ(Content("2.msg").substr(190, 2), "a1");
  EXPECT_EQ(Content("3.msg").substr(190, 2), "b1");
  EXPECT_EQ(Content("4.msg").substr(190, 2), "a2");
}

TEST_F(FidoArea, ReplyLinksBothWays) {
  tHandHeader request;
  request.To = "FileFix";
  Put("1.msg", request.Bytes() + "%LIST\r"s + '\0');
  auto scan = Open();
  // A second object writes the answer, so scan can stay on the request meanwhile.
  auto respond = Open();
  scan->SeekFirst(1);
  scan->ReadHeader();
  scan->RewindText();
  scan->SetAttrs(maReceived, true);
  EXPECT_EQ(scan->UpdateHeader(), 0);
  respond->StartNewMessage();
  respond->SetReplyTo(scan->GetMsgNumber());
  respond->WriteLine("answer");
  ASSERT_EQ(respond->WriteMessage(), 0);
  // Reads the request again so that the second update starts from the header now stored, received
  // bit included.
  scan->ReadHeader();
  scan->RewindText();
  scan->SetNextReply(respond->GetMsgNumber());
  EXPECT_EQ(scan->UpdateHeader(), 0);
  scan.reset();  // closes the file
  std::string req = Content("1.msg");
  std::string rsp = Content("2.msg");
  // The second update kept what the first one wrote: attribute word 0x0004 at offset 186, then the
  // link at 188.
  EXPECT_EQ(req.substr(186, 4), "\x04\x00\x02\x00"s);  // received; next reply 2
  EXPECT_EQ(rsp.substr(184, 2), "\x01\x00"s);          // reply to 1
}

TEST_F(FidoArea, KillMessageRemovesFileAndNumber) {
  tHandHeader h;
  for (const char* name : {"1.msg", "2.msg", "7.msg"}) Put(name, h.Bytes());
  auto base = Open();
  base->SeekFirst(2);
  base->ReadHeader();
  EXPECT_EQ(base->GetAttrs(maDeleted), 0u);
  EXPECT_EQ(base->KillMessage(), 0);
  // The object goes on reporting the killed message as deleted, though its file is gone.
  EXPECT_NE(base->GetAttrs(maDeleted), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"1.msg", "7.msg"}));
  EXPECT_EQ(Visit(*base), (std::vector<int32_t>{1, 7}));
  base->SeekFirst(7);
  EXPECT_EQ(base->KillMessage(), 0);
  // Killing the highest message lowers the highest number to what remains.
  EXPECT_EQ(base->GetHighestNumber(), 1);
  // Unlike SeekFirst, SetPosition stays on the number it is given even when no such message
  // exists, so the kill finds no file.
  base->SetPosition(7);
  EXPECT_EQ(base->KillMessage(), kErrFileNotFound);
}

TEST_F(FidoArea, MarkReadCountsOnce) {
  tHandHeader h;
  Put("1.msg", h.Bytes());
  auto base = Open();
  base->SeekFirst(1);
  // A copy, so that the flag can be changed and the same header passed to UpdateHeader twice.
  tMsgHeader header = base->ReadHeader();
  EXPECT_EQ(header.Attrs & maRead, 0u);
  header.Attrs |= maRead;
  EXPECT_EQ(base->UpdateHeader(header), 0);
  EXPECT_NE(base->GetAttrs(maRead), 0u);
  EXPECT_EQ(base->UpdateHeader(header), 0);  // already read: no change
  EXPECT_NE(base->GetAttrs(maRead), 0u);
  base->ReadHeader();
  // The times-read word is 1 and not 2, although two updates carried the mark.
  EXPECT_EQ(Content("1.msg").substr(164, 2), "\x01\x00"s);
}

TEST_F(FidoArea, LastReadPointer) {
  auto base = Open();
  EXPECT_EQ(base->GetLastRead(), 0);
  EXPECT_EQ(base->SetLastRead(5), 0);
  EXPECT_EQ(Content("lastread.bbs"), "\x05\x00"s);
  EXPECT_EQ(base->GetLastRead(), 5);
  Put("LASTREAD.BBS", "\x01\x02\x03\x04"s);  // further users keep their words
  // The first two bytes, low byte first: 0x01 and 0x02 make 0x0201.
  EXPECT_EQ(base->GetLastRead(), 0x0201);
  // Just the low 16 bits fit the word, so 0x10007 is stored as 7. The bytes 03 04 behind it stay.
  EXPECT_EQ(base->SetLastRead(0x10007), 0);
  EXPECT_EQ(Content("lastread.bbs"), "\x07\x00\x03\x04"s);
  Put("LASTREAD.BBS", "\x09"s);
  EXPECT_EQ(base->GetLastRead(), 0);  // too short to hold a word
}

TEST_F(FidoArea, AreaPathAndExistence) {
  tFidoMsgBase base(fs_);
  base.SetAreaPath("C:\\FD\\NETMAIL");
  EXPECT_EQ(base.AreaDir(), "C:\\FD\\NETMAIL\\");
  EXPECT_FALSE(base.AreaExists());
  EXPECT_EQ(base.OpenArea(), kErrAreaMissing);
  EXPECT_EQ(base.CreateArea(0, 0), 0);
  EXPECT_TRUE(base.AreaExists());
  EXPECT_EQ(base.OpenArea(), 0);
  EXPECT_EQ(base.CloseArea(), 0);
  // A path that already ends in a slash gets no further separator.
  base.SetAreaPath("/srv/fido/netmail/");
  EXPECT_EQ(base.AreaDir(), "/srv/fido/netmail/");
  // The path is cut to 110 characters before the separator is added, so 120 characters give 111 in
  // all.
  base.SetAreaPath(std::string(120, 'x'));
  EXPECT_EQ(base.AreaDir(), std::string(110, 'x') + "\\");
  ASSERT_TRUE(fs_.WriteFile("C:\\FILE", "x"));
  base.SetAreaPath("C:\\FILE");
  EXPECT_EQ(base.OpenArea(), kErrAreaMissing);  // a file is no area
  EXPECT_EQ(base.CreateArea(0, 0), kErrAreaNotCreated);
}

// Until WriteMessage, a new message lives in a temporary file. Both ways of dropping it have to
// remove that file: starting another message and destroying the object.
TEST_F(FidoArea, UnfinishedMessagesLeaveNoFiles) {
  {
    auto base = Open();
    base->StartNewMessage();
    base->WriteLine("dropped");
    base->StartNewMessage();  // discards the first
    base->WriteLine("also dropped");
  }  // the object goes with its message unfinished
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(FidoArea, NewMessageFailures) {
  tFaultyPlatform faulty(fs_);
  tFidoMsgBase base(faulty);
  base.SetAreaPath("C:\\MAIL");
  ASSERT_EQ(base.OpenArea(), 0);
  // A fault is used up by the call it hits. The parts below get past this step without any reset.
  faulty.FailOn(foCreateUnique, kErrAccessDenied);
  base.StartNewMessage();
  EXPECT_EQ(base.LastError(), kFidoErrTempName);
  // An error from StartNewMessage is kept and returned again here, so a caller may check once, at
  // the end.
  EXPECT_EQ(base.WriteMessage(), kFidoErrTempName);
  faulty.FailOn(foOpen, kErrPathNotFound);
  base.StartNewMessage();
  EXPECT_EQ(base.LastError(), kFidoErrOpenTemp);
  EXPECT_NE(base.WriteMessage(), 0);
  // The rename comes last, when the temporary file is complete. If it fails, that file must go and
  // the highest number must stay 0.
  faulty.FailOn(foRename, kErrDiskWrite);
  base.StartNewMessage();
  base.WriteLine("x");
  EXPECT_EQ(base.WriteMessage(), kErrDiskWrite);
  EXPECT_EQ(Names(), std::vector<std::string>{});
  EXPECT_EQ(base.GetHighestNumber(), 0);
  // The same object works again after three failures, and they used up no number: the message
  // becomes 2.msg.
  base.StartNewMessage();
  EXPECT_EQ(base.WriteMessage(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});
}

TEST_F(FidoArea, ReadingAMissingMessage) {
  tHandHeader h;
  h.From = "x";
  Put("1.msg", h.Bytes());
  auto base = Open();
  base->SeekFirst(1);
  // The file vanishes after the seek, so the object still stands on number 1 when ReadHeader looks
  // for it.
  ASSERT_TRUE(fs_.Remove("C:\\MAIL\\1.msg") == 0);
  base->ReadHeader();
  EXPECT_EQ(base->LastError(), kFidoErrNoMessage);
  EXPECT_EQ(base->GetFrom(), "");
  // A missing message reads like a killed one: empty fields and the deleted flag. Its text counts
  // as ended, so a loop that reads until EndOfText stops.
  EXPECT_NE(base->GetAttrs(maDeleted), 0u);
  EXPECT_EQ(base->ReadLine(), "");
  EXPECT_TRUE(base->EndOfText());
}

}  // namespace
}  // namespace kv
