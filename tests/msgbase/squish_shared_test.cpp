// One Squish base on the real host, written at the same time by a second
// process and by two objects of this one (as SCAN writes answers beside its
// reader), with header updates and deletions between: afterwards every
// message is there once, whole, and the frame chain and the index agree.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "fakes/scratch_dir.h"
#include "msgbase/squish_layout.h"
#include "platform/host_platform.h"
#include "squish_fixture.h"

namespace kv {
namespace {

constexpr int kEach = 150;

// Walks the message chain from begin_frame; the frame offsets in order.
std::vector<uint32_t> Chain(const std::string& sqd) {
  std::vector<uint32_t> frames;
  for (uint32_t ofs = U32At(sqd, 104); ofs != 0 && frames.size() < 10 * kEach;
       ofs = U32At(sqd, ofs + 4)) {
    frames.push_back(ofs);
  }
  return frames;
}

TEST_F(SquishArea, WritersInTwoProcessesAndTwoObjectsLoseNothing) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  ASSERT_FALSE(scratch.Path().empty());
  const std::string path = scratch.Path() + "/net";
  {
    tSquishMsgBase base(*host);
    base.SetAreaPath(path);
    ASSERT_EQ(base.CreateArea(0, 0), 0);
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<tPlatform> own = MakeHostPlatform();
    tSquishMsgBase base(*own);
    base.SetAreaPath(path);
    bool ok = base.OpenArea() == 0;
    for (int i = 0; i < kEach && ok; ++i)
      ok = Write(base, "Other", "other " + std::to_string(i)) == 0;
    _exit(ok ? 0 : 1);
  }

  tSquishMsgBase a(*host), b(*host);
  a.SetAreaPath(path);
  b.SetAreaPath(path);
  ASSERT_EQ(a.OpenArea(), 0);
  ASSERT_EQ(b.OpenArea(), 0);
  std::set<std::string> expected;
  for (int i = 0; i < kEach; ++i) {
    const std::string text = "ours " + std::to_string(i);
    tSquishMsgBase& writer = i % 2 == 0 ? a : b;
    ASSERT_EQ(Write(writer, "Ours", text), 0) << i;
    expected.insert(text);
    if (i % 10 == 9) {  // mark the message just written by the other object, or delete it
      tSquishMsgBase& other = i % 2 == 0 ? b : a;
      other.SeekFirst(writer.GetMsgNumber());
      ASSERT_TRUE(other.SeekFound()) << i;
      other.ReadHeader();
      if (i % 20 == 19) {
        ASSERT_EQ(other.KillMessage(), 0) << i;
        expected.erase(text);
      } else {
        other.SetAttrs(maReceived, true);
        ASSERT_EQ(other.UpdateHeader(), 0) << i;
      }
    }
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int i = 0; i < kEach; ++i) expected.insert("other " + std::to_string(i));

  tSquishMsgBase check(*host);
  check.SetAreaPath(path);
  ASSERT_EQ(check.OpenArea(), 0);
  std::set<std::string> found;
  int32_t lastId = 0;
  for (const auto& [id, lines] : All(check)) {
    EXPECT_GT(id, lastId);
    lastId = id;
    ASSERT_EQ(lines.size(), 1u) << id;
    EXPECT_TRUE(found.insert(lines[0]).second) << lines[0];
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(check.GetMessageCount(), static_cast<int32_t>(expected.size()));

  std::string sqd, sqi;
  ASSERT_EQ(ReadWholeFile(*host, path + ".sqd", sqd), 0);
  ASSERT_EQ(ReadWholeFile(*host, path + ".sqi", sqi), 0);
  std::vector<uint32_t> indexed;
  for (size_t at = 0; at + kSqIndexRecSize <= sqi.size(); at += kSqIndexRecSize)
    indexed.push_back(U32At(sqi, at));
  EXPECT_EQ(Chain(sqd), indexed) << "the frame chain holds the indexed frames in order";
  EXPECT_FALSE(FileExists(*host, path + ".sqj"));
}

}  // namespace
}  // namespace kv
