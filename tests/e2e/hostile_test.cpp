// TOSS on the real host with inbound entries that are no regular files: a
// FIFO must not block the toss, a link (symbolic or hard) must not carry a
// file from elsewhere into the area or to the links; all stay where they
// are. Files and TICs larger than 32 bits can count, as sparse files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "e2e/toss_node.h"
#include "platform/host_platform.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A run that would block is killed long before ctest gives up.
constexpr const char* kLauncher = "timeout -s KILL 30";

std::string LastLine(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  return lines.empty() ? std::string() : lines.back();
}

TEST(HostileE2E, FifoLinkAndDirectoryStayWhereTheyAre) {
  enum { kFifo, kLink, kDir, kHardLink };
  struct {
    int kind;
    const char* area;
    const char* logged;
  } cases[] = {
      {kFifo, "FILES", "is no regular file"},
      {kFifo, "PLAIN", "is no regular file"},
      {kLink, "FILES", "is a symbolic link"},
      {kLink, "PTAREA", "is a symbolic link"},
      {kDir, "PLAIN", "is a directory"},
      {kHardLink, "FILES", "has 2 names (hard links)"},
      {kHardLink, "PLAIN", "has 2 names (hard links)"},
  };
  for (const auto& c : cases) {
    tScratchNode node;
    node.SetLauncher(kLauncher);
    node.Write("fido/kelvane.cfg", TossConfig());
    node.Write("outside/secret.txt", "file content\r\n");
    DropTic(node, {.Area = c.area, .Content = ""});
    std::filesystem::path file = node.At("fido/inbound/file.zip");
    if (c.kind == kFifo) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    if (c.kind == kLink) std::filesystem::create_symlink(node.At("outside/secret.txt"), file);
    if (c.kind == kDir) std::filesystem::create_directory(file);
    if (c.kind == kHardLink) std::filesystem::create_hard_link(node.At("outside/secret.txt"), file);
    std::string what = std::string(c.logged) + " in " + c.area;

    tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << what << "\n" << run.Console;
    EXPECT_THAT(LogLines(node.Read("fido/KELVANE.LOG")),
                Contains(tLogLine{'!', "\"C:\\FIDO\\INBOUND\\file.zip\" " + std::string(c.logged) +
                                           ", left where it is"}))
        << what;
    EXPECT_EQ(LastLine(node.Read("fido/BAD/test0001.tic")),
              "ERROR #1: File locked or not in InBound")
        << what;
    // The entry itself is still in the inbound, as it was.
    std::filesystem::file_status status = std::filesystem::symlink_status(file);
    EXPECT_EQ(status.type(), c.kind == kFifo       ? std::filesystem::file_type::fifo
                             : c.kind == kLink     ? std::filesystem::file_type::symlink
                             : c.kind == kHardLink ? std::filesystem::file_type::regular
                                                   : std::filesystem::file_type::directory)
        << what;
    if (c.kind == kHardLink) {
      EXPECT_EQ(std::filesystem::hard_link_count(node.At("outside/secret.txt")), 2u) << what;
    }
    EXPECT_THAT(FilesIn(node, "fido/BAD"), ElementsAre("test0001.tic")) << what;
    EXPECT_FALSE(node.Exists("fido/FILES/FILES/file.zip")) << what;
    EXPECT_FALSE(node.Exists("fido/FILES/PLAIN/file.zip")) << what;
    EXPECT_FALSE(node.Exists("fido/PASSTHRU/file.zip")) << what;
    EXPECT_THAT(FilesIn(node, "fido/TICOUT"), IsEmpty()) << what;
    EXPECT_EQ(node.Read("outside/secret.txt"), "file content\r\n") << what;
  }
}

// A read error (injected by strace into every read of one file) is no
// proof against the file: a TIC whose file cannot be read for its CRC, or
// whose dupe base cannot be read, stays in the inbound with its file and
// the run ends 12; the next run tosses it, and nothing went to BAD.
TEST(HostileE2E, AReadErrorLeavesTheTicForTheNextRun) {
#ifdef KV_INSTRUMENTED
  GTEST_SKIP() << "the sanitizers' runtime reads files of its own";
#endif
  if (!HaveProgram("strace")) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* failing;  // below the root
    const char* logged;   // the level-1 line
  } cases[] = {
      {"fido/inbound/new.zip",
       "Couldn't read \"C:\\FIDO\\INBOUND\\new.zip\" for its CRC: "
       "\"C:\\FIDO\\INBOUND\\test0001.tic\" is left for the next toss"},
      {"fido/kelvane.dup",
       "Couldn't read the dupe base \"kelvane.dup\": the TICs of areas with dupe "
       "checking are left for the next toss"},
  };
  for (const auto& c : cases) {
    tScratchNode node;
    node.Write("fido/kelvane.cfg", TossConfig());
    DropTic(node, {.Name = "test0002.tic"});
    ASSERT_EQ(node.Run({"TOSS"}).ExitCode, 0) << c.failing;
    DropTic(node, {.File = "new.zip", .Content = "new content\r\n"});
    node.SetLauncher("strace -f -o /dev/null -P " + node.At(c.failing).string() +
                     " -e trace=read,pread64,readv -e inject=read,pread64,readv:error=EIO");
    tRunResult run = node.Run({"TOSS"});
    EXPECT_EQ(run.ExitCode, 12) << c.failing << "\n" << run.Console;
    EXPECT_THAT(LogLines(node.Read("fido/KELVANE.LOG")), Contains(tLogLine{'!', c.logged}))
        << c.failing;
    EXPECT_TRUE(node.Exists("fido/inbound/test0001.tic")) << c.failing;
    EXPECT_EQ(node.Read("fido/inbound/new.zip"), "new content\r\n") << c.failing;
    EXPECT_THAT(FilesIn(node, "fido/BAD"), IsEmpty()) << c.failing;

    node.SetLauncher(kLauncher);
    run = node.Run({"TOSS"});
    EXPECT_EQ(run.ExitCode, 0) << c.failing << "\n" << run.Console;
    EXPECT_EQ(node.Read("fido/FILES/FILES/new.zip"), "new content\r\n") << c.failing;
    EXPECT_THAT(FilesIn(node, "fido/inbound"), IsEmpty()) << c.failing;
    EXPECT_THAT(FilesIn(node, "fido/BAD"), IsEmpty()) << c.failing;
  }
}

// A Size of 2 GiB or more is checked in all of its bits: a file shorter than
// it (still arriving) is refused, one of the size is tossed, and its
// forwarded TIC keeps the Size line. Sparse files, so nothing is written.
TEST(HostileE2E, SizesOfTwoGiBAndMoreAreChecked) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  const struct {
    uint64_t size;     // of the file
    uint64_t ticSize;  // the TIC's Size
    bool tossed;
  } cases[] = {
      {3 * kGiB, 3 * kGiB, true},
      {kGiB, 3 * kGiB, false},
      {(4 * kGiB) + 14, (4 * kGiB) + 14, true},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.size) + " for " + std::to_string(c.ticSize);
    tScratchNode node;
    node.SetLauncher(kLauncher);
    node.Write("fido/kelvane.cfg", TossConfig());
    DropTic(node, {.Area = "PLAIN",
                   .Content = "",
                   .WithCrc = false,
                   .Extra = {"Size " + std::to_string(c.ticSize)}});
    node.Write("fido/inbound/file.zip", "");
    std::filesystem::resize_file(node.At("fido/inbound/file.zip"), c.size);

    tRunResult run = node.Run({"TOSS"});
    ASSERT_EQ(run.ExitCode, 0) << what << "\n" << run.Console;
    if (!c.tossed) {
      EXPECT_THAT(LogLines(node.Read("fido/KELVANE.LOG")),
                  Contains(tLogLine{'+', "File \"C:\\FIDO\\INBOUND\\file.zip\" has " +
                                             std::to_string(c.size) + " bytes, the TIC says " +
                                             std::to_string(c.ticSize)}))
          << what;
      EXPECT_EQ(LastLine(node.Read("fido/BAD/test0001.tic")),
                "ERROR #1: File locked or not in InBound")
          << what;
      EXPECT_FALSE(node.Exists("fido/FILES/PLAIN/file.zip")) << what;
      continue;
    }
    EXPECT_EQ(std::filesystem::file_size(node.At("fido/FILES/PLAIN/file.zip")), c.size) << what;
    std::vector<std::string> out = FilesIn(node, "fido/TICOUT");
    ASSERT_FALSE(out.empty()) << what;
    for (const std::string& tic : out) {
      EXPECT_THAT(Lines(node.Read("fido/TICOUT/" + tic)),
                  Contains("Size " + std::to_string(c.ticSize)))
          << what;
    }
  }
}

// A TIC of 2 GiB (sparse) is refused unread under a memory limit far below
// its size, and moved to BAD as it is; the other TICs of the run are tossed.
TEST(HostileE2E, AHugeTicIsRefusedInBoundedMemory) {
#ifdef KV_INSTRUMENTED
  GTEST_SKIP() << "the sanitizers' runtime reserves more address space than the limit";
#endif
  tScratchNode node;
  // 256 MiB of address space: a program that read the TIC whole would die.
  node.SetLauncher("prlimit --as=268435456 " + std::string(kLauncher));
  node.Write("fido/kelvane.cfg", TossConfig());
  DropTic(node, {});
  node.Write("fido/inbound/huge.tic", "Area FILES\r\nFile huge.zip\r\n");
  constexpr uint64_t kHuge = uint64_t{2} << 30;
  std::filesystem::resize_file(node.At("fido/inbound/huge.tic"), kHuge);

  tRunResult run = node.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(
      LogLines(node.Read("fido/KELVANE.LOG")),
      Contains(tLogLine{'!', "\"C:\\FIDO\\INBOUND\\huge.tic\" has " + std::to_string(kHuge) +
                                 " bytes, more than a TIC may have (262144), TIC "
                                 "refused unread"}));
  EXPECT_EQ(std::filesystem::file_size(node.At("fido/BAD/huge.tic")), kHuge);
  EXPECT_EQ(node.Read("fido/FILES/FILES/file.zip"), "file content\r\n");
  EXPECT_THAT(FilesIn(node, "fido/inbound"), IsEmpty());
  EXPECT_FALSE(node.Exists("fido/FLAGS/kelvane.bsy"));
}

// Reading never waits for a FIFO's writer: the host refuses to open anything
// but a regular file for reading.
TEST(HostileE2E, OpeningAFifoForReadingDoesNotBlock) {
  tScratchNode node;
  std::filesystem::path fifo = node.At("fifo.zip");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  std::future<int16_t> opened = std::async(std::launch::async, [&host, &fifo] {
    std::unique_ptr<tFile> file;
    return host->Open(fifo.string(), omRead, file);
  });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Give the blocked open its writer so that the test can end.
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    FAIL() << "opening a FIFO for reading blocked";
  }
  EXPECT_EQ(opened.get(), kErrAccessDenied);
}

// The kind of an entry is that of the entry itself, by name and by mask; a
// link that leads nowhere is found too.
TEST(HostileE2E, DirectorySearchTellsWhatEachEntryIs) {
  tScratchNode node;
  node.Write("in/file.zip", "x");
  ASSERT_EQ(mkfifo(node.At("in/fifo.zip").c_str(), 0600), 0);
  std::filesystem::create_symlink(node.At("in/file.zip"), node.At("in/link.zip"));
  std::filesystem::create_symlink(node.At("in/none.zip"), node.At("in/dangling.zip"));
  std::filesystem::create_directory(node.At("in/dir.zip"));
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  const std::string dir = node.At("in").string() + "/";
  struct {
    const char* name;
    tEntryKind kind;
    bool isDir;
  } cases[] = {
      {"file.zip", ekFile, false},     {"fifo.zip", ekOther, false}, {"link.zip", ekLink, false},
      {"dangling.zip", ekLink, false}, {"dir.zip", ekDir, true},
  };
  std::vector<tDirEntry> all = host->FindFiles(dir + "*.zip", saFiles | saDirs);
  EXPECT_EQ(all.size(), std::size(cases));
  for (const auto& c : cases) {
    std::vector<tDirEntry> one = host->FindFiles(dir + c.name, saFiles | saDirs);
    ASSERT_EQ(one.size(), 1u) << c.name;
    EXPECT_EQ(one[0].Kind, c.kind) << c.name;
    EXPECT_EQ(one[0].IsDir, c.isDir) << c.name;
    auto it =
        std::find_if(all.begin(), all.end(), [&c](const tDirEntry& e) { return e.Name == c.name; });
    ASSERT_NE(it, all.end()) << c.name;
    EXPECT_EQ(it->Kind, c.kind) << c.name;
  }
}

}  // namespace
}  // namespace kv::test
