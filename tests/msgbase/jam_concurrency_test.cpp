// Writers of one JAM base at the same time: two objects of this process (as
// SCAN has its request and answer bases) and a second process. The byte-0
// lock of .jhr serialises them; every message must come out whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/scratch_dir.h"
#include "msgbase/jam_msg.h"
#include "msgbase/msg_files.h"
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
  // Texts of different lengths, so that a misplaced offset shows.
  m.Lines = {writer + " message " + std::to_string(n),
             std::string(static_cast<size_t>(n % 61), 'x')};
  return m;
}

std::unique_ptr<tJamMsgBase> OpenJam(tPlatform& platform, const std::string& path) {
  auto jam = std::make_unique<tJamMsgBase>(platform);
  jam->SetAreaPath(path);
  if (jam->OpenArea() != 0) return nullptr;
  jam->SetAreaKind(akNetmail);
  return jam;
}

TEST(JamConcurrency, TwoObjectsAndAnotherProcessLoseNoMessage) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  ASSERT_FALSE(scratch.Path().empty());
  const std::string path = scratch.Path() + "/netmail";
  {
    tJamMsgBase jam(*host);
    jam.SetAreaPath(path);
    ASSERT_EQ(jam.CreateArea(0, 0), 0);
  }

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other program: its own platform and object, its own lock.
    std::unique_ptr<tPlatform> own = MakeHostPlatform();
    std::unique_ptr<tJamMsgBase> jam = OpenJam(*own, path);
    int failures = jam ? 0 : 1;
    for (int n = 0; jam && n < kPerWriter; ++n)
      failures += WriteModel(*jam, Numbered("child", n)) != 0;
    _exit(failures == 0 ? 0 : 1);
  }
  std::unique_ptr<tJamMsgBase> a = OpenJam(*host, path);
  std::unique_ptr<tJamMsgBase> b = OpenJam(*host, path);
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

  std::unique_ptr<tJamMsgBase> check = OpenJam(*host, path);
  ASSERT_TRUE(check);
  std::map<std::string, std::vector<int>> seen;
  int32_t expectedNumber = 1;
  for (check->SeekFirst(1); check->SeekFound(); check->SeekNext(), ++expectedNumber) {
    EXPECT_EQ(check->GetMsgNumber(), expectedNumber) << "no gaps, no repeats";
    tModelMsg got = ReadModel(*check, 0);
    const size_t blank = got.Header.Subject.find(' ');
    ASSERT_NE(blank, std::string::npos) << got.Header.Subject;
    const std::string writer = got.Header.Subject.substr(0, blank);
    const int n = std::stoi(got.Header.Subject.substr(blank + 1));
    tModelMsg want = Numbered(writer, n);
    EXPECT_EQ(Describe(got), Describe(want)) << got.Header.Subject;
    seen[writer].push_back(n);
  }
  for (const char* writer : {"a", "b", "child"}) {
    std::vector<int> all(kPerWriter);
    for (int n = 0; n < kPerWriter; ++n) all[static_cast<size_t>(n)] = n;
    EXPECT_EQ(seen[writer], all) << writer << ": every message, in its writer's order";
  }
  EXPECT_EQ(check->GetMessageCount(), 3 * kPerWriter) << "no counter update lost";
}

// Another program rewrites the whole header file in place, under the byte-0
// lock, as a packer of the base does: cut to nothing, a pause, the bytes
// again. An open in the middle waits for the lock and sees the whole base.
TEST(JamConcurrency, OpenWaitsForAWriterThatRewritesTheHeaderFile) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  ASSERT_FALSE(scratch.Path().empty());
  const std::string path = scratch.Path() + "/echo";
  {
    std::unique_ptr<tJamMsgBase> jam = OpenJam(*host, path);
    ASSERT_TRUE(jam);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(WriteModel(*jam, Numbered("w", n)), 0);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    std::unique_ptr<tPlatform> own = MakeHostPlatform();
    std::unique_ptr<tFile> jhr;
    std::string bytes(64 * 1024, '\0');
    size_t got = 0;
    bool ok = own->Open(path + ".jhr", omReadWrite, jhr) == 0 &&
              jhr->Read(bytes.data(), bytes.size(), got) == 0;
    bytes.resize(got);
    for (int round = 0; ok && round < 150; ++round) {
      ok = LockRegion(*own, *jhr, 0, 1) == 0 && jhr->Seek(0) == 0 && jhr->Truncate() == 0;
      if (round == 0) (void)!write(ready[1], "x", 1);
      usleep(2000);
      ok = ok && jhr->Seek(0) == 0 && jhr->Write(bytes) == 0 && UnlockRegion(*jhr, 0, 1) == 0;
      usleep(8000);  // a lock refused waits 100 ms: leave room between rewrites
    }
    _exit(ok ? 0 : 1);
  }
  close(ready[1]);
  char x;
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  close(ready[0]);
  int opens = 0, status = 0;
  std::vector<int16_t> failures;
  while (waitpid(child, &status, WNOHANG) == 0) {
    tJamMsgBase jam(*host);
    jam.SetAreaPath(path);
    const int16_t rc = jam.OpenArea();
    ++opens;
    if (rc != 0) failures.push_back(rc);
    else EXPECT_EQ(jam.GetHighestNumber(), 3);
    (void)jam.CloseArea();
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rewriter failed";
  EXPECT_GT(opens, 10);
  EXPECT_THAT(failures, ::testing::IsEmpty()) << "of " << opens << " opens";
}

}  // namespace
}  // namespace kv
