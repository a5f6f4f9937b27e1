// A request as a whole: who is answered, from where, how request and
// responses are linked, when the request is deleted, what is logged, and that
// nothing a link writes reaches the configuration on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filefix/filefix_world.h"
#include "util/strings.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Tests write a request with PutRequest, run Scan, and then look at the numbered messages, the log
// or the configuration. Answers are stored under the numbers after the highest one present: a
// request stored as 1 is answered from 2 on.
class RequestChecks : public ::testing::Test {
 protected:
  // The extra text is whole GENERAL lines, each with its newline. Call it before the first Scan:
  // it fills the run and sets the clock that the dates in answers come from.
  void Read(const std::string& general = "") {
    auto sections = FileFixSections();
    sections["GENERAL"] += general;
    ASSERT_EQ(world_.ReadConfig(sections), 0);
    // 2024-03-05 09:07:30
    world_.Platform().SetNow(1709629650);
  }
  // Sender, address and password are the defaults of tRequest, which fit the link Harry Hub; tests
  // overwrite single fields to make a request fail.
  tRequest Harry(std::vector<std::string> lines) {
    tRequest request;
    request.Lines = std::move(lines);
    return request;
  }
  tFileFixWorld world_;
};

TEST_F(RequestChecks, ResponsesGoToTheLinkAsPrivateRepliesWithMsgidAndTearLine) {
  Read();
  // The counter is decimal and the serials are hexadecimal: 255 gives 000000ff for the first
  // answer and 00000100 for the second.
  world_.Platform().WriteFile("/fido/msgid.dat", "255\r\n");
  world_.Platform().SetUtcOffset(60);
  // Three lines but two answers: the MSGID line is no command, it is what the REPLY lines quote.
  world_.PutRequest(4, Harry({"\x01MSGID: 2:240/1 5e1f00d2", "+NEWS.B", "-NEWS.B"}));
  ASSERT_EQ(world_.Scan(), 0);

  EXPECT_THAT(world_.Numbers(), ElementsAre(4, 5, 6));
  tStoredMsg first = world_.Message(5);
  EXPECT_EQ(first.From, "Kelvane");
  EXPECT_EQ(first.To, "Harry Hub");
  EXPECT_EQ(first.Subject, "FileFix response");
  EXPECT_EQ(first.DestNet, 240);
  EXPECT_EQ(first.DestNode, 1);
  EXPECT_EQ(first.OrigNet, 240);
  EXPECT_EQ(first.OrigNode, 500);
  // Compared whole, so a stray bit, such as kill/sent without DELRSP, fails here.
  EXPECT_EQ(first.Attr, kAttrLocal | kAttrPrivate);
  EXPECT_EQ(first.ReplyTo, 4);
  // The offset of 60 minutes set above appears as 0100, hours and minutes.
  EXPECT_THAT(first.Lines,
              ElementsAre("\x01INTL 2:240/1 2:240/500", "\x01MSGID: 2:240/500 000000ff",
                          "\x01REPLY: 2:240/1 5e1f00d2", "\x01PID: Kelvane/16 0.8beta13",
                          "\x01TZUTC: 0100", "NEWS.B linked.", "", "--- Kelvane/16 0.8beta13"));
  tStoredMsg second = world_.Message(6);
  EXPECT_EQ(second.Lines[1], "\x01MSGID: 2:240/500 00000100");
  EXPECT_EQ(second.Lines[2], "\x01REPLY: 2:240/1 5e1f00d2");
  EXPECT_THAT(second.Body(), ElementsAre("NEWS.B unlinked."));
  EXPECT_EQ(second.ReplyTo, 4);
  // One write of the counter reserved the run's serials.
  EXPECT_EQ(world_.Platform().ReadFile("/fido/msgid.dat"), "287\r\n");

  // The request: received, pointing at the last response written.
  tStoredMsg request = world_.Message(4);
  EXPECT_EQ(request.Attr & kAttrReceived, kAttrReceived);
  EXPECT_EQ(request.NextReply, 6);
}

TEST_F(RequestChecks, DateAndTimeOfTheResponseAreNow) {
  Read();
  world_.PutRequest(1, Harry({"%HELP"}));
  ASSERT_EQ(world_.Scan(), 0);
  std::string bytes = world_.Platform().ReadFile("/fido/netmail/2.msg").value_or("");
  // The header alone is 190 bytes; stopping here also keeps substr from throwing on a missing or
  // short file.
  ASSERT_GE(bytes.size(), 190u);
  // The date starts after the two names and the subject, 36+36+72 = 144. The clock stands at 30
  // seconds, yet the field says 00: seconds are not carried over. The closing NUL fills the 20th
  // byte.
  EXPECT_EQ(bytes.substr(144, 20), std::string("05 Mar 24  09:07:00") + '\0');
}

// Otto writes to 2:240/500, but his OWNADDR is 3:33/1, and both the INTL and the MSGID line of the
// answer must show that one.
TEST_F(RequestChecks, ALinkWithOwnAddrIsAnsweredFromIt) {
  Read();
  tRequest request;
  request.From = "Otto Own";
  request.Orig = "3:33/7";
  request.Dest = "2:240/500";  // any of our addresses will do
  request.Subject = "OTTO";
  // Otto's MAY holds CONNECT alone, so this is refused, which gives one answer with a known text.
  request.Lines = {"%PAUSE"};
  world_.PutRequest(1, request);
  ASSERT_EQ(world_.Scan(), 0);

  tStoredMsg response = world_.Message(2);
  EXPECT_EQ(response.To, "Otto Own");
  EXPECT_EQ(response.OrigNet, 33);
  EXPECT_EQ(response.OrigNode, 1);
  EXPECT_EQ(response.Lines[0], "\x01INTL 3:33/7 3:33/1");
  // No counter file was written in this test, and the serials then start at 1.
  EXPECT_EQ(response.Lines[1], "\x01MSGID: 3:33/1 00000001");
  EXPECT_THAT(response.Body(), ElementsAre("You are not allowed to pause."));
}

// The request is addressed to 2:240/500, but the sender is in zone 3, so the answer leaves from
// the node's zone 3 address, 3:33/1. The subject is still Harry's password: what fails is the
// sender's address.
TEST_F(RequestChecks, AnUnlistedSenderIsAnsweredWhereItCameFromInItsZone) {
  Read("DELREQ=Y\n");
  tRequest request = Harry({"+NEWS.B"});
  request.From = "Stranger";
  request.Orig = "3:50/9";
  world_.PutRequest(1, request);
  ASSERT_EQ(world_.Scan(), 0);

  ASSERT_THAT(world_.Numbers(), ElementsAre(1, 2));  // kept despite DELREQ
  tStoredMsg response = world_.Message(2);
  EXPECT_EQ(response.To, "Stranger");
  EXPECT_EQ(response.Lines[0], "\x01INTL 3:50/9 3:33/1");
  EXPECT_EQ(response.Lines[1], "\x01MSGID: 3:33/1 00000001");
  EXPECT_THAT(response.Body(),
              ElementsAre("You are not listed in the configuration. Did you use the right AKA?"));
  EXPECT_THAT(world_.Log(), Contains("2 Unlisted sender: 3:50/9"));
  EXPECT_EQ(world_.Message(1).Attr & kAttrReceived, kAttrReceived);
}

TEST_F(RequestChecks, AWrongPasswordIsAnsweredButNeverLogged) {
  Read("DELREQ=Y\n");
  tRequest request = Harry({"+NEWS.B"});
  request.Subject = "guess";
  world_.PutRequest(1, request);
  // Taken before the scan to show that the +NEWS.B in the refused request was not carried out.
  const std::string userBefore = world_.UserSection();
  ASSERT_EQ(world_.Scan(), 0);

  // The request is still there although DELREQ is on: a refused one is not deleted.
  ASSERT_THAT(world_.Numbers(), ElementsAre(1, 2));
  EXPECT_THAT(world_.Message(2).Body(), ElementsAre("Wrong password:\"GUESS\""));
  EXPECT_EQ(world_.UserSection(), userBefore);
  std::vector<std::string> log = world_.Log();
  EXPECT_THAT(log, Contains("2 Wrong password!"));
  for (const std::string& line : log) {
    // The answer quotes the password in capitals, so that is the form to look for in the log. The
    // configured password is looked for in any case, by raising the line to capitals.
    EXPECT_THAT(line, Not(HasSubstr("GUESS")));
    EXPECT_THAT(UpperCase(line), Not(HasSubstr("SECRET")));
  }
}

// The subject is the sender's text: quoted back, a CR in it must not start a
// line of the response (a ^A there would be a control line tossers act on).
TEST_F(RequestChecks, AWrongPasswordIsQuotedBackOnOneLine) {
  Read();
  tRequest request = Harry({"+NEWS.B"});
  // The CR comes back as a blank and the ^A stays inside the quoted line. DecodeMsg splits at CR,
  // so a CR left in place would show as a second body line.
  request.Subject = "gu\r\x01INTL 1:1/1 2:2/2";
  world_.PutRequest(1, request);
  ASSERT_EQ(world_.Scan(), 0);
  ASSERT_THAT(world_.Numbers(), ElementsAre(1, 2));
  EXPECT_THAT(world_.Message(2).Body(), ElementsAre("Wrong password:\"GU \x01INTL 1:1/1 2:2/2\""));
}

TEST_F(RequestChecks, APasswordChangeAttemptIsLoggedWithoutTheNewPassword) {
  Read();
  world_.PutRequest(1, Harry({"%PWD NEWSECRET"}));
  ASSERT_EQ(world_.Scan(), 0);
  // Harry may not change his password: refused, and the value never shown.
  EXPECT_THAT(world_.Log(), Contains("2 User isn't allowed to change the password"));
  // Number 3, as 2 is the answer to the first request.
  world_.PutRequest(3, Harry({"%PWDX NEWSECRET"}));
  ASSERT_EQ(world_.Scan(), 0);
  // An unknown command that starts like the password command has its argument masked, one asterisk
  // per character: nine for NEWSECRET.
  EXPECT_THAT(world_.Log(), Contains("2 Unknown command \"PWDX *********\""));
  for (const std::string& line : world_.Log()) EXPECT_THAT(line, Not(HasSubstr("NEWSECRET")));
}

TEST_F(RequestChecks, LogTellsWhatWasDoneAtItsLevel) {
  Read();
  // NEWS.A has no sign and is still taken as a request to connect. The +NEWS.B after %NOTE leaves
  // no trace in the log, as nothing behind %NOTE is carried out.
  world_.PutRequest(1, Harry({"+NEWS.B", "NEWS.A", "-NEWS.B", "%PAUSE", "%PACK ZIP", "%BOGUS",
                              "%NOTE", "+NEWS.B"}));
  ASSERT_EQ(world_.Scan(), 0);
  // ElementsAre fixes the order and the number of lines: an added, dropped or moved log line
  // breaks this test. The leading digit is the level that Log() works out from the mark.
  EXPECT_THAT(
      world_.Log(),
      ElementsAre(
          "3 Scan", "3 Processing msg #1", "2 From: Harry Hub (2:240/1)",
          "5 To: FileFix (2:240/500)", "4 Connected to NEWS.B",
          "2 Connected Harry Hub (2:240/1) to NEWS.B", "4 Wrote the answer to 2:240/1 as msg #2",
          "4 Already connected to NEWS.A", "4 Wrote the answer to 2:240/1 as msg #3",
          "4 DisConnected from NEWS.B", "2 Disconnected Harry Hub (2:240/1) from NEWS.B",
          "4 Wrote the answer to 2:240/1 as msg #4", "2 Set User Harry Hub (2:240/1) to PASSIVE",
          "4 Wrote the answer to 2:240/1 as msg #5", "3 paused.",
          "3 Set Packer for User Harry Hub (2:240/1) to 1 (ZIP)",
          "4 Wrote the answer to 2:240/1 as msg #6", "2 Unknown command \"BOGUS\"",
          "4 Wrote the answer to 2:240/1 as msg #7", "4 Wrote the answer to 2:240/1 as msg #8",
          "3 %NOTE"));
}

// DelReq is a whole GENERAL line with its newline, or empty to leave the setting out.
struct tDeleteCase {
  const char* DelReq;
  std::vector<std::string> Lines;
  bool Deleted;
};

TEST_F(RequestChecks, DelReqDeletesProcessedRequestsUnlessTheyHoldNote) {
  // In the first case %QUIT ends the request before %NOTE is reached, so the note does not count
  // and the request is deleted. The last case shows that requests are kept when the setting is
  // absent.
  const tDeleteCase cases[] = {
      {"DELREQ=Y\n", {"+NEWS.B", "%QUIT", "%NOTE"}, true},
      {"DELREQ=Y\n", {"+NEWS.B", "%NOTE"}, false},
      {"DELREQ=N\n", {"+NEWS.B"}, false},
      {"", {"%HELP"}, false},
  };
  for (const tDeleteCase& c : cases) {
    // A world of its own for each case, since the configuration differs and leftover messages
    // would shift the numbers; the fixture's world_ is not used here.
    tFileFixWorld world;
    auto sections = FileFixSections();
    sections["GENERAL"] += c.DelReq;
    ASSERT_EQ(world.ReadConfig(sections), 0);
    world.PutRequest(1, Harry(c.Lines));
    ASSERT_EQ(world.Scan(), 0);
    EXPECT_EQ(world.Platform().Exists("/fido/netmail/1.msg"), !c.Deleted)
        << c.DelReq << " " << c.Lines.back();
    // An answer proves that the request was processed, so a request still in place was kept on
    // purpose and not overlooked.
    EXPECT_FALSE(world.MessagesAfter(1).empty());
  }
}

TEST_F(RequestChecks, DelRspSendsResponsesKillSent) {
  Read("DELRSP=Y\n");
  world_.PutRequest(1, Harry({"%HELP"}));
  ASSERT_EQ(world_.Scan(), 0);
  // The same two bits as without DELRSP, plus kill/sent: 0x0100 + 0x0001 + 0x0080 = 0x0181.
  EXPECT_EQ(world_.Message(2).Attr, kAttrLocal | kAttrPrivate | kAttrKillSent);
}

TEST_F(RequestChecks, NothingALinkWritesBecomesAConfigurationEntry) {
  Read();
  // Seven lines, each trying to bring a separator, a line end, a section header or a path into an
  // entry. The line feed in the second one is dropped and does not end the line, so it is answered
  // as the single tag NEWS.BUSER=EVIL. Harry may change his packer, so the %PACK line fails on its
  // name and not on a missing permission.
  tRequest request = Harry({"+NEWS.B;ADDR=1:1/1", "+NEWS.B\nUSER=Evil", "+NEWS.B=X", "+[GENERAL]",
                            "-NEWS.A;X", "%PACK ZIP;Packer=2", "+../../etc/*"});
  world_.PutRequest(1, request);
  const std::string configBefore = world_.Run().CfgFile.Render();
  ASSERT_EQ(world_.Scan(), 0);

  // The whole file is compared, not just USER, so an entry that slipped into another section would
  // be caught too.
  EXPECT_EQ(world_.Run().CfgFile.Render(), configBefore);
  std::vector<std::string> firsts;
  for (const tStoredMsg& msg : world_.MessagesAfter(1)) firsts.push_back(msg.Body().front());
  // One refusal per line, in the order of the request; the names are quoted back in capitals with
  // the sign taken off.
  EXPECT_THAT(firsts,
              ElementsAre("Unknown area: \"NEWS.B;ADDR=1:1/1\"",
                          "Unknown area: \"NEWS.BUSER=EVIL\"", "Unknown area: \"NEWS.B=X\"",
                          "Unknown area: \"[GENERAL]\"", "Unknown area: \"NEWS.A;X\"",
                          "Unknown packer: \"ZIP;PACKER=2\"", "Unknown area: \"../../ETC/*\""));
}

}  // namespace
}  // namespace kv::test
