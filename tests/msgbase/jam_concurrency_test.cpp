// A JAM base opened while another program rewrites it under the byte-0 lock
// of .jhr. (Writers of one base at the same time, in this process and in
// another, are the typed suite SharedBaseWriters, over every format that
// other programs share.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    if (rc != 0)
      failures.push_back(rc);
    else
      EXPECT_EQ(jam.GetHighestNumber(), 3);
    (void)jam.CloseArea();
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rewriter failed";
  EXPECT_GT(opens, 10);
  EXPECT_THAT(failures, ::testing::IsEmpty()) << "of " << opens << " opens";
}

}  // namespace
}  // namespace kv
