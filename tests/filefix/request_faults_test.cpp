// A request whose changes cannot be stored: the received mark, the reply link
// and the deletion each fail on their own, are logged, and the rest of the
// request is carried out all the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::Contains;

struct tFaultCase {
  const char* what;
  tFaultOp op;
  uint32_t nth;  // the first failing call on the request's file; every later one fails too
  std::string logLine;
  bool delReq;
  bool received, linked;
};

class RequestFaults : public ::testing::TestWithParam<tFaultCase> {};

TEST_P(RequestFaults, AreLoggedAndTheRequestIsStillAnswered) {
  const tFaultCase& c = GetParam();
  tFileFixWorld world;
  auto sections = FileFixSections();
  sections["GENERAL"] += c.delReq ? "DELREQ=Y\n" : "DELREQ=N\n";
  ASSERT_EQ(world.ReadConfig(sections), 0);
  tRequest request;
  request.Lines = {"%HELP"};
  world.PutRequest(1, request);
  // Writes to 1.msg: the received mark, then the reply link.
  world.Faults().FailOn(c.op, kErrAccessDenied, c.nth, 0, "netmail/1.msg");
  ASSERT_EQ(world.Scan(), 0);
  world.Faults().ClearFaults();

  EXPECT_THAT(world.Log(), Contains(c.logLine)) << c.what;
  std::vector<tStoredMsg> responses = world.MessagesAfter(1);
  ASSERT_EQ(responses.size(), 1u) << c.what;
  EXPECT_EQ(responses[0].ReplyTo, 1) << c.what;
  ASSERT_TRUE(world.Platform().Exists("/fido/netmail/1.msg")) << c.what;
  tStoredMsg stored = world.Message(1);
  EXPECT_EQ((stored.Attr & kAttrReceived) != 0, c.received) << c.what;
  EXPECT_EQ(stored.NextReply != 0, c.linked) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestFaults,
    ::testing::Values(
        tFaultCase{"mark", foWrite, 1, "1 Couldn't mark msg #1 as received!", false, false, false},
        tFaultCase{"link", foWrite, 2, "1 Couldn't link msg #1 to its response!", false, true,
                   false},
        tFaultCase{"delete", foRemove, 1, "1 Couldn't delete msg #1!", true, true, true}),
    [](const ::testing::TestParamInfo<tFaultCase>& test) { return test.param.what; });

}  // namespace
}  // namespace kv::test
