// %PASSWORD and %PWD: the link's password changed in memory and in its USER
// block for a link with the PASSWORD permission, refused otherwise, and the
// new password never shown in the log or the answer.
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

const std::string kChanged = "Password changed.";
const std::string kInvalid =
    "Password not changed: it takes 1 to 20 characters, without blanks and \";\".";
const std::string kNotAllowed = "You are not allowed to change the password.";

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  // The text looked for must be there: otherwise find gives npos and replace throws, which stops
  // the test when the fixture's wording has changed.
  text.replace(text.find(from), from.size(), to);
}

struct tPasswordCase {
  bool May;
  std::string Line;
  std::string Answer;
  std::string PwdAfter;  // as the link's block holds it
};

TEST(Password, ChangedOnlyWithThePermissionAndOnlyToAStorableValue) {
  // Accepted passwords are stored in upper case, with the blanks around them dropped. The two
  // digit rows sit on either side of the limit, 20 characters and 21. After a refusal the block
  // still holds "secret" in lower case, as the file had it.
  const tPasswordCase cases[] = {
      {true, "%PASSWORD n3wPass", kChanged, "PWD=N3WPASS"},
      {true, "%pwd   n3wPass  ", kChanged, "PWD=N3WPASS"},
      {true, "%PWD 12345678901234567890", kChanged, "PWD=12345678901234567890"},
      {false, "%PWD n3wPass", kNotAllowed, "PWD=secret"},
      {true, "%PWD", kInvalid, "PWD=secret"},
      {true, "%PWD 123456789012345678901", kInvalid, "PWD=secret"},
      {true, "%PWD two words", kInvalid, "PWD=secret"},
      {true, "%PWD semi;colon", kInvalid, "PWD=secret"},
  };
  for (const tPasswordCase& c : cases) {
    // A new node for each row, so a password changed in one does not decide whether the next
    // request is let in.
    tFileFixWorld world;
    auto sections = FileFixSections();
    if (c.May) ReplaceFirst(sections["USER"], "MAY=CONNECT,", "MAY=PASSWORD,CONNECT,");
    ASSERT_EQ(world.ReadConfig(sections), 0);
    tRequest request;
    request.Lines = {c.Line};
    world.PutRequest(1, request);
    ASSERT_EQ(world.Scan(), 0);

    std::vector<tStoredMsg> answers = world.MessagesAfter(1);
    ASSERT_EQ(answers.size(), 1u) << c.Line;
    EXPECT_THAT(answers[0].Body(), ElementsAre(c.Answer)) << c.Line;
    // The ADDR line in front ties the check to Harry's block, and the newline behind it rules out
    // a longer value.
    EXPECT_THAT(world.UserSection(), HasSubstr("ADDR=2:240/1\n" + c.PwdAfter + "\n")) << c.Line;
    std::vector<std::string> texts = world.Log();
    // Takes all lines of the answer, not just its body, so control lines are searched for the
    // password as well.
    for (const std::string& line : answers[0].Lines) texts.push_back(line);
    for (const std::string& text : texts) {
      EXPECT_THAT(UpperCase(text), Not(HasSubstr("N3WPASS"))) << c.Line;
      EXPECT_THAT(text, Not(HasSubstr("1234567890"))) << c.Line;
      // Looks for the second half of "two words". The answers may say "password", which holds WORD
      // but not WORDS.
      EXPECT_THAT(UpperCase(text), Not(HasSubstr("WORDS"))) << c.Line;
    }
    if (c.Answer == kChanged) {
      EXPECT_THAT(world.Log(), Contains("2 Password of User Harry Hub (2:240/1) changed"));
    }
  }
}

TEST(Password, TheNewPasswordOpensTheNextRequest) {
  tFileFixWorld world;
  auto sections = FileFixSections();
  ReplaceFirst(sections["USER"], "MAY=CONNECT,", "MAY=PASSWORD,CONNECT,");
  ASSERT_EQ(world.ReadConfig(sections), 0);
  tRequest request;
  request.Lines = {"%PWD fresh"};
  world.PutRequest(1, request);
  // PutRequest has already encoded the first request, so changing the object here affects only the
  // second. Both are stored before the single scan, so the second is accepted only if the change
  // made by the first is already in force in memory.
  request.Subject = "FRESH";
  request.Lines = {"+NEWS.B"};
  world.PutRequest(2, request);
  ASSERT_EQ(world.Scan(), 0);
  std::vector<tStoredMsg> answers = world.MessagesAfter(2);
  ASSERT_EQ(answers.size(), 2u);
  // The answers are messages 3 and 4, so index 1 is the one to the second request.
  EXPECT_THAT(answers[1].Body(), ElementsAre("NEWS.B linked."));
  EXPECT_EQ(world.User("Harry Hub").Pwd, "FRESH");
}

}  // namespace
}  // namespace kv::test
