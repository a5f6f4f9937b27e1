// SCAN in a Squish netmail area whose request another program wrote: the
// request keeps every byte of its header but the attribute and the reply
// link, its index hash marks it received, its kludges still read as the
// lines before its text, and the answer keeps its own kludges in the control
// information too.
#include "squish_fixture.h"

namespace kv {
namespace {

constexpr const char* kNetmail = "/fido/sq/netmail";

TEST(SquishScan, RequestOfAnotherProgramKeepsItsHeaderAndTheAnswerItsKludges) {
  test::tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(SquishNetmailSections(kNetmail)), 0);
  tForeignSqMsg request;
  request.Control = std::string("\x01MSGID: 2:240/1 12345678\x01PID: other 1.0") + '\0';
  request.Text = "%QUERY\r";
  const auto [sqd, sqi] = ForeignSqBase({request}, kNetmail);
  tMemPlatform& fs = world.Platform();
  ASSERT_TRUE(fs.MakeDirs("/fido/sq"));
  ASSERT_TRUE(fs.WriteFile(std::string(kNetmail) + ".sqd", sqd));
  ASSERT_TRUE(fs.WriteFile(std::string(kNetmail) + ".sqi", sqi));
  ASSERT_TRUE(fs.WriteFile(std::string(kNetmail) + ".sql", ""));

  ASSERT_EQ(world.Scan(), 0);

  const std::string after = fs.ReadFile(std::string(kNetmail) + ".sqd").value_or("");
  const std::string index = fs.ReadFile(std::string(kNetmail) + ".sqi").value_or("");
  ASSERT_EQ(index.size(), 24u) << "the request and one answer";
  const size_t frame = 256;
  const size_t msg = frame + 28;
  // The request's frame: only next_frame (the answer now follows it), attr
  // and the first reply slot differ from what the other program wrote.
  std::string expected = sqd.substr(0, msg + 238 + request.Control.size() + 8);
  PutU32At(expected, frame + 4, U32At(index, 12));  // next_frame
  PutU32At(expected, msg, request.Attr | 0x0004);   // received
  PutU32At(expected, msg + 178, 2);                 // replies[0]: the answer's id
  EXPECT_EQ(after.substr(frame, expected.size() - frame), expected.substr(frame));
  EXPECT_EQ(U32At(index, 8), SquishHash("FileFix") | 0x80000000u) << "received";

  tSquishMsgBase base(fs);
  base.SetAreaPath(kNetmail);
  ASSERT_EQ(base.OpenArea(), 0);
  const auto all = SquishArea::All(base);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].second, (std::vector<std::string>{"\x01MSGID: 2:240/1 12345678",
                                                     "\x01PID: other 1.0", "%QUERY"}));
  base.SeekFirst(2);
  base.ReadHeader();
  EXPECT_EQ(base.GetReplyTo(), 1);
  EXPECT_EQ(base.GetTo(), "Harry Hub");
  const size_t answer = U32At(index, 12);
  const uint32_t clen = U32At(after, answer + 20);
  const std::string control = after.substr(answer + 28 + 238, clen);
  EXPECT_TRUE(control.starts_with("\x01MSGID: 2:240/500 ")) << control;
  EXPECT_TRUE(control.ends_with(std::string(1, '\0'))) << control;
  EXPECT_EQ(control.find('\r'), std::string::npos) << "kludges without CR";
  const std::string text = after.substr(answer + 28 + 238 + clen);
  EXPECT_EQ(text.find('\x01'), std::string::npos) << "no kludge left in the text: " << text;
}

}  // namespace
}  // namespace kv
