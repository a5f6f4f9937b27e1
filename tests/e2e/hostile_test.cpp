// TOSS on the real host with inbound entries that are no regular files: a
// FIFO must not block the toss, a link must not carry a file from elsewhere
// into the area or to the links; both stay where they are.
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
  enum { kFifo, kLink, kDir };
  struct {
    int kind;
    const char* area;
    const char* logged;
  } cases[] = {
      {kFifo, "FILES", "is no regular file"}, {kFifo, "PLAIN", "is no regular file"},
      {kLink, "FILES", "is a symbolic link"}, {kLink, "PTAREA", "is a symbolic link"},
      {kDir, "PLAIN", "is a directory"},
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
    EXPECT_EQ(status.type(), c.kind == kFifo   ? std::filesystem::file_type::fifo
                             : c.kind == kLink ? std::filesystem::file_type::symlink
                                               : std::filesystem::file_type::directory)
        << what;
    EXPECT_THAT(FilesIn(node, "fido/BAD"), ElementsAre("test0001.tic")) << what;
    EXPECT_FALSE(node.Exists("fido/FILES/FILES/file.zip")) << what;
    EXPECT_FALSE(node.Exists("fido/FILES/PLAIN/file.zip")) << what;
    EXPECT_FALSE(node.Exists("fido/PASSTHRU/file.zip")) << what;
    EXPECT_THAT(FilesIn(node, "fido/TICOUT"), IsEmpty()) << what;
    EXPECT_EQ(node.Read("outside/secret.txt"), "file content\r\n") << what;
  }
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
      {"file.zip", ekFile, false},    {"fifo.zip", ekOther, false}, {"link.zip", ekLink, false},
      {"dangling.zip", ekLink, false}, {"dir.zip", ekDir, true},
  };
  std::vector<tDirEntry> all = host->FindFiles(dir + "*.zip", saFiles | saDirs);
  EXPECT_EQ(all.size(), std::size(cases));
  for (const auto& c : cases) {
    std::vector<tDirEntry> one = host->FindFiles(dir + c.name, saFiles | saDirs);
    ASSERT_EQ(one.size(), 1u) << c.name;
    EXPECT_EQ(one[0].Kind, c.kind) << c.name;
    EXPECT_EQ(one[0].IsDir, c.isDir) << c.name;
    auto it = std::find_if(all.begin(), all.end(),
                           [&c](const tDirEntry& e) { return e.Name == c.name; });
    ASSERT_NE(it, all.end()) << c.name;
    EXPECT_EQ(it->Kind, c.kind) << c.name;
  }
}

}  // namespace
}  // namespace kv::test
