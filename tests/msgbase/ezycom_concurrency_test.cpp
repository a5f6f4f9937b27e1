// Writers of two Ezycom areas that share one root, at the same time: this
// process and a second one each write into both areas. Every message must
// come out whole under its own number, and the root's counts and fast
// records must add up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakes/scratch_dir.h"
#include "msgbase/ezycom_msg.h"
#include "msgbase/msgbase_worlds.h"
#include "platform/host_platform.h"
#include "util/files.h"
#include "util/le.h"

namespace kv {
namespace {

// Creates two areas under one root, forks, and has parent and child each write the same numbered
// series into both areas through objects of their own. Once the child has ended, the parent parses
// the root's count and fast files, then reads each area back and rebuilds every expected message
// from its subject. Numbered serves both sides, so it must give the same message for the same
// writer and number.
constexpr int kPerWriter = 120;
constexpr const char* kAreas[] = {"0001", "0002"};

tModelMsg Numbered(const std::string& writer, int n) {
  tModelMsg m;
  m.Header.From = writer;
  m.Header.To = "FileFix";
  // The check splits this at the first blank into writer and number, so a writer's name must not
  // hold a blank.
  m.Header.Subject = writer + " " + std::to_string(n);
  m.Header.Orig = ParseAddress("2:240/1");
  m.Header.Dest = ParseAddress("2:240/500");
  // Texts of different lengths, so that a misplaced text start shows.
  m.Lines = {writer + " message " + std::to_string(n),
             std::string(static_cast<size_t>(n % 61), 'x')};
  return m;
}

std::unique_ptr<tEzycomMsgBase> OpenEzy(tPlatform& platform, const std::string& id) {
  auto base = std::make_unique<tEzycomMsgBase>(platform);
  base->SetAreaPath(id);
  // Null stands for a failed open; callers have to test for it.
  if (base->OpenArea() != 0) return nullptr;
  base->SetAreaKind(akNetmail);
  return base;
}

// Each writer alternates between the two areas.
int WriteBoth(tPlatform& platform, const std::string& root, const std::string& writer) {
  std::unique_ptr<tEzycomMsgBase> one = OpenEzy(platform, kAreas[0] + root);
  std::unique_ptr<tEzycomMsgBase> two = OpenEzy(platform, kAreas[1] + root);
  if (!one || !two) return 1;
  // Failures are counted and the loop goes on, so 0 means that all 240 writes of this process
  // succeeded.
  int failures = 0;
  for (int n = 0; n < kPerWriter; ++n) {
    failures += WriteModel(*one, Numbered(writer, n)) != 0;
    failures += WriteModel(*two, Numbered(writer, n)) != 0;
  }
  return failures;
}

TEST(EzycomConcurrency, TwoProcessesInTwoAreasOfOneRootLoseNothing) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  ASSERT_FALSE(scratch.Path().empty());
  const std::string root = scratch.Path() + "/ezy";
  for (const char* area : kAreas) {
    tEzycomMsgBase base(*host);
    base.SetAreaPath(area + root);
    ASSERT_EQ(base.CreateArea(0, 0), 0);
  }

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<tPlatform> own = MakeHostPlatform();
    // _exit keeps the child out of the checks below and skips the destructors of objects copied
    // from the parent, such as scratch. The count is folded to 0 or 1 because an exit status keeps
    // only 8 bits.
    _exit(WriteBoth(*own, root, "child") == 0 ? 0 : 1);
  }
  // EXPECT rather than ASSERT, so that the child is still waited for when the parent's writes
  // fail.
  EXPECT_EQ(WriteBoth(*host, root, "parent"), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's writes failed";

  std::string counts, fast;
  ASSERT_EQ(ReadWholeFile(*host, root + "/MsgCount.Bbs", counts), 0);
  ASSERT_EQ(ReadWholeFile(*host, root + "/MsgFast.Bbs", fast), 0);
  ASSERT_EQ(fast.size(), size_t{8} * 4 * kPerWriter) << "one fast record per message";
  std::map<uint16_t, std::set<uint16_t>> fastNumbers;
  for (size_t at = 0; at + 8 <= fast.size(); at += 8) {
    tLeReader rec(std::string_view(fast).substr(at, 8));
    // The four bytes skipped are the CRC of the recipient's name; area and message number follow.
    rec.Skip(4);
    const uint16_t area = rec.GetU16();
    fastNumbers[area].insert(rec.GetU16());
  }
  for (uint16_t area : {uint16_t{1}, uint16_t{2}}) {
    std::unique_ptr<tEzycomMsgBase> check = OpenEzy(*host, kAreas[area - 1] + root);
    ASSERT_TRUE(check);
    std::map<std::string, std::vector<int>> seen;
    int32_t expected = 1;
    for (check->SeekFirst(1); check->SeekFound(); check->SeekNext(), ++expected) {
      EXPECT_EQ(check->GetMsgNumber(), expected) << "no gaps, no repeats";
      tModelMsg got = ReadModel(*check, 0);
      const size_t blank = got.Header.Subject.find(' ');
      ASSERT_NE(blank, std::string::npos) << got.Header.Subject;
      const std::string writer = got.Header.Subject.substr(0, blank);
      const int n = std::stoi(got.Header.Subject.substr(blank + 1));
      EXPECT_EQ(Describe(got), Describe(Numbered(writer, n))) << got.Header.Subject;
      seen[writer].push_back(n);
    }
    std::vector<int> all(kPerWriter);
    for (int n = 0; n < kPerWriter; ++n) all[static_cast<size_t>(n)] = n;
    // Each writer's numbers must run from 0 to 119 in the order written, while the way the two
    // writers interleave is left open.
    for (const char* writer : {"parent", "child"}) {
      EXPECT_EQ(seen[writer], all) << writer << " in area " << area;
    }
    EXPECT_EQ(tLeReader(std::string_view(counts).substr((area - 1) * 2u, 2)).GetU16(),
              2 * kPerWriter)
        << "no count lost in area " << area;
    EXPECT_EQ(fastNumbers[area].size(), size_t{2} * kPerWriter) << "each number once";
  }
}

}  // namespace
}  // namespace kv
