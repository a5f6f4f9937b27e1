// Writers of one Hudson base at the same time: two objects of this process on
// one board (as SCAN has its request and answer objects) and a second process
// on another board. The lock behind the information record serialises them;
// every message must come out whole and the counters must add up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/scratch_dir.h"
#include "msgbase/hudson_msg.h"
#include "msgbase/msgbase_worlds.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

constexpr int kPerWriter = 150;

tModelMsg Numbered(const std::string& writer, int n) {
  tModelMsg m;
  m.Header.From = writer;
  m.Header.To = "FileFix";
  m.Header.Subject = writer + " " + std::to_string(n);
  m.Header.Orig = ParseAddress("2:240/1");
  m.Header.Dest = ParseAddress("2:240/500");
  // Texts of different lengths, some over a block, so that a misplaced block shows.
  m.Lines = {writer + " message " + std::to_string(n)};
  for (int line = 0; line < n % 8; ++line) m.Lines.push_back(std::string(70, 'a' + line));
  return m;
}

std::unique_ptr<tHudsonMsgBase> OpenBoard(tPlatform& platform, const std::string& dir, int board) {
  auto base = std::make_unique<tHudsonMsgBase>(platform);
  base->SetAreaPath((board < 10 ? "00" : "0") + std::to_string(board) + dir);
  if (base->OpenArea() != 0) return nullptr;
  base->SetAreaKind(akNetmail);
  return base;
}

// The messages of one board by writer, each checked against what was written.
std::map<std::string, std::vector<int>> Seen(tHudsonMsgBase& base, std::vector<int32_t>& numbers) {
  std::map<std::string, std::vector<int>> seen;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    numbers.push_back(base.GetMsgNumber());
    tModelMsg got = ReadModel(base, 0);
    const size_t blank = got.Header.Subject.find(' ');
    EXPECT_NE(blank, std::string::npos) << got.Header.Subject;
    if (blank == std::string::npos) continue;
    const std::string writer = got.Header.Subject.substr(0, blank);
    const int n = std::stoi(got.Header.Subject.substr(blank + 1));
    got.Header.Date = got.Header.Time = "";
    tModelMsg want = Numbered(writer, n);
    want.Header.Date = want.Header.Time = "";
    want.Header.Dest = got.Header.Dest;  // not compared: no point involved
    EXPECT_EQ(Describe(got), Describe(want)) << got.Header.Subject;
    seen[writer].push_back(n);
  }
  return seen;
}

TEST(HudsonConcurrency, TwoObjectsAndAnotherProcessLoseNoMessage) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  ASSERT_FALSE(scratch.Path().empty());
  const std::string dir = scratch.Path();
  ASSERT_NE(OpenBoard(*host, dir, 1), nullptr);  // made by opening

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other program: its own platform and object, its own lock.
    std::unique_ptr<tPlatform> own = MakeHostPlatform();
    std::unique_ptr<tHudsonMsgBase> base = OpenBoard(*own, dir, 2);
    int failures = base ? 0 : 1;
    for (int n = 0; base && n < kPerWriter; ++n) {
      failures += WriteModel(*base, Numbered("child", n)) != 0;
    }
    _exit(failures == 0 ? 0 : 1);
  }
  std::unique_ptr<tHudsonMsgBase> a = OpenBoard(*host, dir, 1);
  std::unique_ptr<tHudsonMsgBase> b = OpenBoard(*host, dir, 1);
  ASSERT_TRUE(a && b);
  for (int n = 0; n < kPerWriter; ++n) {
    EXPECT_EQ(WriteModel(*a, Numbered("a", n)), 0) << n;
    EXPECT_EQ(WriteModel(*b, Numbered("b", n)), 0) << n;
    if (n % 10 == 0) {
      // SCAN marks a request received while others write.
      a->SeekFirst(a->GetMsgNumber());
      a->ReadHeader();
      EXPECT_EQ(a->SetAttrs(maReceived, true), 0);
      EXPECT_EQ(a->UpdateHeader(), 0);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's writes failed";

  std::vector<int32_t> numbers;
  std::unique_ptr<tHudsonMsgBase> mine = OpenBoard(*host, dir, 1);
  std::unique_ptr<tHudsonMsgBase> theirs = OpenBoard(*host, dir, 2);
  ASSERT_TRUE(mine && theirs);
  std::map<std::string, std::vector<int>> seen = Seen(*mine, numbers);
  for (auto& [writer, ns] : Seen(*theirs, numbers)) seen[writer] = ns;
  std::vector<int> all(kPerWriter);
  for (int n = 0; n < kPerWriter; ++n) all[static_cast<size_t>(n)] = n;
  for (const char* writer : {"a", "b", "child"}) {
    EXPECT_EQ(seen[writer], all) << writer << ": every message, in its writer's order";
  }
  std::sort(numbers.begin(), numbers.end());
  for (size_t i = 0; i < numbers.size(); ++i) {
    ASSERT_EQ(numbers[i], static_cast<int32_t>(i + 1)) << "no gaps, no repeats";
  }
  EXPECT_EQ(mine->GetMessageCount(), 2 * kPerWriter) << "no counter update lost";
  EXPECT_EQ(theirs->GetMessageCount(), kPerWriter);
  EXPECT_EQ(mine->GetHighestNumber(), 3 * kPerWriter);
}

}  // namespace
}  // namespace kv
