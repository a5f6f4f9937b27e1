// The STATUS document byte for byte: the members of an empty node in their
// documented order, and texts of any bytes escaped to plain ASCII.
#include <gtest/gtest.h>

#include <string>

#include "status/node_status.h"

namespace kv {
namespace {

TEST(StatusJson, AnEmptyNodeGivesEveryMemberInItsOrder) {
  tNodeStatus status;
  status.Node = "2:240/500";
  status.Now = 1799000000;
  status.TicWait = 2;
  status.QueueDays = 7;
  status.Dupes.File = "kelvane.dup";
  status.Semaphore.Path = "/srv/fido/FLAGS/kelvane.bsy";
  EXPECT_EQ(StatusJson(status),
            R"({"schema":1,"node":"2:240/500","time":1799000000,"ticwait_hours":2,)"
            R"("queue_days":7,"needs_person":false,"attention":[],"inbound":[],)"
            R"("bad":{"tics":0,"other_files":0,"other_bytes":0,"groups":[]},"links":[],)"
            R"("passthrough":[],"uplink_requests":[],"dupe_base":{"file":"kelvane.dup",)"
            R"("present":false,"records":0,"bytes":0,"oldest":null,"newest":null},)"
            R"("semaphore":{"path":"/srv/fido/FLAGS/kelvane.bsy","state":"none","pid":null,)"
            R"("time":null}})"
            "\n");
}

TEST(StatusJson, TextsOfAnyBytesAreEscapedToAscii) {
  tNodeStatus status;
  // A quote, a backslash, a tab, an escape, DEL and CP437 letters (0x82 is
  // e acute, 0xE1 sharp s): each byte above 127 is the code point of its
  // number.
  status.Node = std::string(
      "a\"b\\c\td\x1b"
      "e\x7f"
      "caf\x82 Stra\xE1"
      "e");
  const std::string json = StatusJson(status);
  const std::string want = R"("node":"a\"b\\c\u0009d\u001be\u007fcaf\u0082 Stra\u00e1e")";
  EXPECT_NE(json.find(want), std::string::npos) << json;
  for (char c : json) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << json;
}

}  // namespace
}  // namespace kv
