// *.MSG messages: the header bytes, writing and reading back, and the
// addressing lines of netmail.
#include <gtest/gtest.h>

#include "fakes/printers.h"
#include "fido_fixture.h"
#include "msgbase/msg_dates.h"

namespace kv {
namespace {

using namespace std::string_literals;

// Checks *.MSG messages from both sides on the in-memory host: stored bytes against bytes worked
// out by hand, and hand-built files against what the accessors return. Messages go out through
// StartNewMessage, the setters and WriteMessage, and are then inspected with Content or read by a
// second object. Files made with tHandHeader go the other way, through Put, SeekFirst and
// ReadHeader. Tables of cases settle which addressing lines are written, where zones and points
// come from on reading, and how date texts are understood.
tAddress Addr(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  tAddress a;
  a.Zone = zone;
  a.Net = net;
  a.Node = node;
  a.Point = point;
  return a;
}

tDateTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi) {
  tDateTime dt;
  dt.Year = y;
  dt.Month = mo;
  dt.Day = d;
  dt.Hour = h;
  dt.Min = mi;
  return dt;
}

// The header of an echomail message, byte for byte. The dates are packed
// DOS date-times: 2001-03-05 is the date word 0x2A65; 09:07:00 and 10:00:00
// are the time words 0x48E0 and 0x5000, stored low byte first, time first.
TEST_F(FidoArea, WritesTheHeaderByteForByte) {
  // Fixes the clock, because 10:00 goes into the header as a second stamp beside the message's own
  // 09:07.
  fs_.SetNow(UnixFromDateTime(At(2001, 3, 5, 10, 0)));
  auto base = Open(akEchomail);
  base->StartNewMessage();
  base->SetTo("Sysop");
  base->SetDest(Addr(2, 240, 5));
  base->SetFrom("Kelvane");
  base->SetOrig(Addr(2, 240, 1));
  base->SetSubject("New files");
  base->SetAttrs(maLocal, true);
  base->SetAttrs(maPrivate, true);
  base->SetCost(7);
  base->SetReplyTo(3);
  base->SetDate("03-05-01");
  base->SetTime("09:07");
  base->WriteLine("Hello");
  ASSERT_EQ(base->WriteMessage(), 0);
  EXPECT_EQ(base->GetMsgNumber(), 2);  // tossers keep 1.msg to themselves

  std::string expected(190, '\0');
  PutAt(expected, 0, "Kelvane");
  PutAt(expected, 36, "Sysop");
  PutAt(expected, 72, "New files");
  // The text is 19 characters; the explicit length of 20 takes in the NUL that fills the field.
  PutAt(expected, 144, std::string("05 Mar 01  09:07:00\0", 20));
  // Five words, low byte first: destination node 5, origin node 1, cost 7, origin net 240 (0xF0)
  // and destination net 240.
  PutAt(expected, 166, "\x05\x00\x01\x00\x07\x00\xF0\x00\xF0\x00"s);
  // The message's own stamp comes before the clock's. A time word is hours * 2048 + minutes * 32 +
  // seconds / 2, so 09:07 is 18432 + 224 = 0x48E0. After the stamps come reply-to 3, the attribute
  // word 0x0101 (private 0x0001 plus local 0x0100) and next reply 0.
  PutAt(expected, 176, "\xE0\x48\x65\x2A\x00\x50\x65\x2A\x03\x00\x01\x01\x00\x00"s);
  expected += "Hello\r"s + '\0';
  EXPECT_EQ(Content("2.msg"), expected);
  EXPECT_EQ(Names(), std::vector<std::string>{"2.msg"});  // no temporary file left
}

TEST_F(FidoArea, ReadsAHandBuiltMessage) {
  tHandHeader h;
  h.From = "Joe Link";
  h.To = "FileFix";
  h.Subject = "secret";
  h.DateText = "05 Mar 01  09:07:00";
  h.DestNet = 240;
  h.DestNode = 1;
  h.OrigNet = 241;
  h.OrigNode = 7;
  h.Attr = 0x0001 | 0x0004 | 0x0200 | 0x4000;  // private, received, hold, audit
  h.ReplyTo = 12;
  h.NextReply = 14;
  h.Cost = 3;
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the F of FMPT is one.
  Put("5.MSG", h.Bytes() +
                   "\x01INTL 2:240/1 2:241/7\r\x01"
                   "FMPT 4\r+AREA\r\n-OLD\r" +
                   '\0');
  auto base = Open();
  base->SeekFirst(1);
  // The seek from 1 goes on to 5, the lowest number in the area.
  ASSERT_EQ(base->GetMsgNumber(), 5);
  base->ReadHeader();
  EXPECT_EQ(base->GetFrom(), "Joe Link");
  EXPECT_EQ(base->GetTo(), "FileFix");
  EXPECT_EQ(base->GetSubject(), "secret");
  EXPECT_EQ(base->GetDate(), "03-05-01");
  EXPECT_EQ(base->GetTime(), "09:07");
  EXPECT_EQ(base->GetCost(), 3);
  EXPECT_EQ(base->GetReplyTo(), 12);
  EXPECT_EQ(base->GetNextReply(), 14);
  // The header holds just nets and nodes: zone 2 comes from the INTL line and the origin's point 4
  // from FMPT.
  EXPECT_EQ(base->GetDest(), Addr(2, 240, 1));
  EXPECT_EQ(base->GetOrig(), Addr(2, 241, 7, 4));
  EXPECT_NE(base->GetAttrs(maPrivate), 0u);
  EXPECT_NE(base->GetAttrs(maReceived), 0u);
  EXPECT_NE(base->GetAttrs(maHold), 0u);
  EXPECT_NE(base->GetAttrs(maAuditRequest), 0u);
  EXPECT_EQ(base->GetAttrs(maLocal), 0u);
  EXPECT_EQ(base->GetAttrs(maCrash), 0u);
  // The received bit does not make a message read. The two flags are separate, and TimesRead is 0
  // here.
  EXPECT_EQ(base->GetAttrs(maRead), 0u);
  EXPECT_EQ(base->GetAttrs(maDeleted), 0u);
  EXPECT_NE(base->GetAttrs(maExportPending), 0u);
  // Kludge lines are returned as part of the text, with their 0x01. The LF after +AREA is dropped
  // and does not yield an empty line.
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"\x01INTL 2:240/1 2:241/7",
                                                    "\x01"
                                                    "FMPT 4",
                                                    "+AREA", "-OLD"}));
}

TEST_F(FidoArea, NetmailRoundTripWithPoints) {
  auto writer = Open(akNetmail);
  writer->StartNewMessage();
  writer->SetFrom("FileFix");
  writer->SetAttrs(maKillSent, true);
  writer->SetTo("Joe Link");
  writer->SetDest(Addr(2, 240, 5, 3));
  writer->SetOrig(Addr(2, 240, 1, 9));
  writer->SetSubject("Your request");
  writer->SetAttrs(maLocal, true);
  writer->SetAttrs(maPrivate, true);
  writer->SetDate("12-31-99");
  writer->SetTime("23:59");
  writer->WriteLine("\x01MSGID: 2:240/1.9 0000abcd");
  writer->WriteLine("Connected: ABC");
  ASSERT_EQ(writer->WriteMessage(), 0);

  // A second object does the reading, so the values below come from the file and not from what the
  // setters left in the writer.
  auto reader = Open(akNetmail);
  reader->SeekFirst(1);
  ASSERT_TRUE(reader->SeekFound());
  reader->ReadHeader();
  EXPECT_EQ(reader->GetFrom(), "FileFix");
  EXPECT_EQ(reader->GetTo(), "Joe Link");
  EXPECT_EQ(reader->GetSubject(), "Your request");
  EXPECT_EQ(reader->GetDate(), "12-31-99");
  EXPECT_EQ(reader->GetTime(), "23:59");
  EXPECT_EQ(FormatAddress(reader->GetDest()), "2:240/5.3");
  EXPECT_EQ(FormatAddress(reader->GetOrig()), "2:240/1.9");
  EXPECT_NE(reader->GetAttrs(maKillSent), 0u);
  EXPECT_NE(reader->GetAttrs(maLocal), 0u);
  EXPECT_NE(reader->GetAttrs(maPrivate), 0u);
  // TOPT and FMPT carry the points 3 and 9, INTL the addresses without them. They stand before
  // MSGID because both addresses were set before the first WriteLine.
  EXPECT_EQ(Lines(*reader),
            (std::vector<std::string>{"\x01TOPT 3",
                                      "\x01"
                                      "FMPT 9",
                                      "\x01INTL 2:240/5 2:240/1", "\x01MSGID: 2:240/1.9 0000abcd",
                                      "Connected: ABC"}));
  // 1999-12-31 23:59 as the packed date written.
  std::string file = Content("2.msg");
  // Time first: 23 * 2048 + 59 * 32 = 48992 = 0xBF60. Then the date: (1999 - 1980) * 512 + 12 * 32
  // + 31 = 10143 = 0x279F. Both are stored low byte first.
  EXPECT_EQ(file.substr(176, 4), "\x60\xBF\x9F\x27"s);
}

// A point gives a TOPT or FMPT line, and INTL is left out when the destination's zone is 0.
// Echomail and local areas get none of these lines, even for addresses with points.
TEST_F(FidoArea, AddressingLinesOnlyForNetmail) {
  struct {
    const char* name;
    tAreaKind kind;
    tAddress dest, orig;
    std::string before;  // text written before the addresses
    std::string text;
  } cases[] = {
      {"point dest", akNetmail, Addr(2, 240, 5, 3), Addr(2, 240, 1), "",
       "\x01TOPT 3\r\x01INTL 2:240/5 2:240/1\r"},
      {"node to node", akNetmail, Addr(1, 2, 3), Addr(2, 4, 5), "", "\x01INTL 1:2/3 2:4/5\r"},
      {"no dest zone", akNetmail, Addr(0, 240, 5), Addr(2, 240, 1, 7), "",
       "\x01"
       "FMPT 7\r"},
      {"echomail", akEchomail, Addr(2, 240, 5, 3), Addr(2, 240, 1, 7), "", ""},
      {"local", akLocal, Addr(2, 240, 5, 3), Addr(2, 240, 1), "", ""},
      {"own line", akNetmail, Addr(2, 240, 5, 3), Addr(2, 240, 1), "abc",
       "abc\r\x01TOPT 3\r\x01INTL 2:240/5 2:240/1\r"},
  };
  for (const auto& c : cases) {
    auto base = Open(c.kind);
    base->StartNewMessage();
    // Text written before the addresses stays in front of the addressing lines. In the last case
    // it ends without a CR, and one is put in before TOPT, since a kludge has to begin its own
    // line.
    base->WriteText(c.before);
    base->SetDest(c.dest);
    base->SetOrig(c.orig);
    ASSERT_EQ(base->WriteMessage(), 0) << c.name;
    // The cases share one area and their numbers go up from 2, so the file name is built from the
    // number the message got.
    std::string file = Content(std::to_string(base->GetMsgNumber()) + ".msg");
    EXPECT_EQ(file.substr(190), c.text + '\0') << c.name;
  }
}

// INTL gives the zones wherever it stands before the first NUL, in upper or lower case; without it
// the default zone is used. Points come from FMPT, TOPT or the origin address in MSGID. MSGID
// supplies the point alone: with default zone 0, "2:241/7.12" yields 0:241/7.12, and its zone 2 is
// not taken over.
TEST_F(FidoArea, ZoneOfMessagesWithoutIntlAndPointsFromKludges) {
  struct {
    const char* name;
    uint16_t defaultZone;
    std::string text;
    std::string orig, dest;
  } cases[] = {
      {"default 1", 1, "hello\r", "1:241/7", "1:240/1"},
      {"default 0", 0, "hello\r", "0:241/7", "0:240/1"},
      {"fmpt", 0,
       "\x01"
       "FMPT 12\r",
       "0:241/7.12", "0:240/1"},
      {"topt", 0, "\x01TOPT 5\r", "0:241/7", "0:240/1.5"},
      {"msgid point", 0, "\x01MSGID: 2:241/7.12 0000abcd\r", "0:241/7.12", "0:240/1"},
      {"msgid domain", 0, "\x01MSGID: 2:241/7.12@fidonet 0000abcd\r", "0:241/7.12", "0:240/1"},
      {"msgid no point", 0, "\x01MSGID: 2:241/7@fidonet.org 0000abcd\r", "0:241/7", "0:240/1"},
      {"intl late in text", 0, "line\rline\r\x01INTL 3:240/1 4:241/7\r", "4:241/7", "3:240/1"},
      {"intl after nul", 0, "line\r\0\x01INTL 3:240/1 4:241/7\r"s, "0:241/7", "0:240/1"},
      {"lower case kludge", 0, "\x01intl 3:240/1 4:241/7\r", "4:241/7", "3:240/1"},
  };
  // One header serves all cases, so differing results come from the text or the default zone.
  tHandHeader h;
  h.DestNet = 240;
  h.DestNode = 1;
  h.OrigNet = 241;
  h.OrigNode = 7;
  for (const auto& c : cases) {
    // Replaces the file of the case before. A new object is then opened, so nothing it remembered
    // carries over.
    Put("1.msg", h.Bytes() + c.text);
    auto base = Open();
    base->SetDefaultZone(c.defaultZone);
    base->SeekFirst(1);
    base->ReadHeader();
    EXPECT_EQ(FormatAddress(base->GetOrig()), c.orig) << c.name;
    EXPECT_EQ(FormatAddress(base->GetDest()), c.dest) << c.name;
  }
}

TEST_F(FidoArea, DateAndTimeTexts) {
  auto base = Open();
  base->StartNewMessage();
  base->SetDate("03-05-01");
  base->SetTime("09:07");
  ASSERT_EQ(base->WriteMessage(), 0);
  EXPECT_EQ(Content("2.msg").substr(144, 20), "05 Mar 01  09:07:00\0"s);

  // Texts are day first, results month first: "05-03-2001" is 5 March and gives 03-05-01. An
  // unknown month name turns into 00 while day, year and time are kept; a text with nothing usable
  // gives zeros throughout.
  struct {
    std::string text, date, time;
  } cases[] = {
      {"05 Mar 01  09:07:00", "03-05-01", "09:07"},
      {" 5 Mar 01 09:07:00", "03-05-01", "09:07"},
      {"05 dec 99  23:59:00", "12-05-99", "23:59"},
      {"Mon  5 Mar 01 09:07", "03-05-01", "09:07"},
      {"05-03-2001 09:07", "03-05-01", "09:07"},
      {"05 Xyz 01  09:07:00", "00-05-01", "09:07"},
      {"garbage", "00-00-00", "00:00"},
  };
  for (const auto& c : cases) {
    tHandHeader h;
    // tHandHeader leaves the packed stamps at offsets 176 to 183 zero, so the date text is the
    // sole source of the result.
    h.DateText = c.text;
    // Overwrites the message while base stays open: the seek and ReadHeader below must pick up the
    // new content instead of the header already held.
    Put("2.msg", h.Bytes());
    base->SeekFirst(1);
    base->ReadHeader();
    EXPECT_EQ(base->GetDate(), c.date) << c.text;
    EXPECT_EQ(base->GetTime(), c.time) << c.text;
  }
}

}  // namespace
}  // namespace kv
