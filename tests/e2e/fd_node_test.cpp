// A node whose mailer keeps a FrontDoor-style queue file: the toss queues
// forwarded files and TICs there, the mailer's lock makes it wait, and MAINT
// sees what the mailer has marked as sent or taken off the queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "e2e/toss_node.h"
#include "filefix/filefix_world.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kQueue = "fido/FD/QUEUE.STQ";
constexpr const char* kLock = "fido/FD/QUEUE.LCK";
constexpr const char* kFile = "C:\\FIDO\\FILES\\FILES\\file.zip";

// Harry's areas as in the toss tests; PLAIN goes to Otto alone, as a file
// without a TIC.
std::string FdConfig() {
  std::string cfg = ReplaceLine(TossConfig(), "OBTYPE=", "OBTYPE=FD");
  cfg = ReplaceLine(cfg, "OUTBOUND=", "OUTBOUND=C:\\FIDO\\FD\\QUEUE.STQ,C:\\FIDO\\FD\\QUEUE.LCK");
  auto swap = [&cfg](const std::string& from, const std::string& to) {
    cfg.replace(cfg.find(from), from.size(), to);
  };
  swap("AREA=PLAIN\nUSER=Otto Other", "USER=Otto Other");
  swap("AREA=PTAREA\n[MGRNAMES]", "AREA=PTAREA\nAREA=PLAIN\n[MGRNAMES]");
  return cfg;
}

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The entries of a queue, each as its bytes, length field included.
std::vector<std::string> RawEntries(const std::string& queue) {
  std::vector<std::string> entries;
  for (size_t pos = 1024; pos + 2 <= queue.size();) {
    size_t len = static_cast<uint8_t>(queue[pos]) | static_cast<uint8_t>(queue[pos + 1]) << 8;
    entries.push_back(queue.substr(pos, 2 + len));
    pos += 2 + len;
  }
  return entries;
}

std::string AddrOf(const std::string& entry) {
  return entry.substr(15, static_cast<uint8_t>(entry[14]));
}

// An entry as the mailer expects it, with "T" for the bytes of the two times
// (checked apart: both the same).
std::string Entry(uint32_t flags, const std::string& addr, const std::string& path) {
  std::string out;
  const size_t len = 15 + addr.size() + path.size();
  out += static_cast<char>(len & 0xff);
  out += static_cast<char>(len >> 8);
  out += "TTTT";
  for (int i = 0; i < 4; ++i) out += static_cast<char>(flags >> (8 * i));
  out += "TTTT";
  out += static_cast<char>(addr.size()) + addr + static_cast<char>(path.size()) + path;
  out += '\0';
  return out;
}

std::vector<std::string> Masked(const std::string& queue) {
  std::vector<std::string> masked;
  for (std::string entry : RawEntries(queue)) {
    EXPECT_EQ(entry.substr(2, 4), entry.substr(10, 4)) << "the two times";
    EXPECT_NE(U32(entry, 2), 0u);
    entry.replace(2, 4, "TTTT");
    entry.replace(10, 4, "TTTT");
    masked.push_back(entry);
  }
  return masked;
}

// What the mailer does with each entry of its queue.
enum tMailerDoes : uint8_t { mdKeep, mdMarkSent, mdRemove };

// The mailer, in a process of its own: it holds the lock file for `holdMs`,
// changes its queue meanwhile and then gives the lock back.
pid_t MailerHoldingLock(const tScratchNode& node, int holdMs,
                        const std::function<tMailerDoes(const std::string& addr)>& does) {
  node.Write(kLock, "\r\n");
  pid_t pid = fork();
  if (pid != 0) return pid;
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  std::ifstream in(node.At(kQueue), std::ios::binary);
  std::string queue((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string changed = queue.substr(0, 1024);
  for (std::string entry : RawEntries(queue)) {
    tMailerDoes what = does(AddrOf(entry));
    if (what == mdRemove) continue;
    if (what == mdMarkSent) entry[9] = static_cast<char>(entry[9] | 0x80);
    changed += entry;
  }
  {
    std::ofstream out(node.At(kQueue), std::ios::binary | std::ios::trunc);
    out << changed;
  }
  std::error_code ec;
  std::filesystem::remove(node.At(kLock), ec);
  _exit(0);
}

class FdNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_.Write("fido/kelvane.cfg", FdConfig());
    node_.Write("fido/FD/.keep", "");
    node_.Write("fido/inbound/.keep", "");
    // A run waits at most about eleven seconds for the lock; a hang ends here.
    node_.SetLauncher("timeout -s TERM 60");
  }
  std::string Log() { return node_.Read("fido/KELVANE.LOG"); }
  tScratchNode node_;
};

TEST_F(FdNodeTest, TossQueuesEveryForwardedFileAndTicInTheQueue) {
  DropTic(node_, {});
  tRunResult run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::vector<std::string> tics = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(tics.size(), 1u);
  const std::string tic = "C:\\FIDO\\TICOUT\\" + tics[0];

  std::string queue = node_.Read(kQueue);
  ASSERT_GE(queue.size(), 1024u) << Log();
  EXPECT_EQ(queue.substr(0, 24), std::string("FrontDoor File Queue\x1a\0\0\x01", 24));
  EXPECT_EQ(U32(queue, 24), U32(queue, 28));
  EXPECT_EQ(queue.substr(32, 1024 - 32), std::string(1024 - 32, '\0'));
  // Paula (a HOLD point) gets file and TIC, Otto only the file.
  EXPECT_THAT(Masked(queue), ElementsAre(Entry(0x04100000, "2:240/500.7", kFile),
                                         Entry(0x04100002, "2:240/500.7", tic),
                                         Entry(0x04000000, "2:240/2", kFile)));
  EXPECT_EQ(node_.Read("fido/FLAGS/FDRESCAN.NOW"), "\r\n");
  EXPECT_FALSE(node_.Exists(kLock));
  EXPECT_FALSE(node_.Exists("fido/OUTBOUND")) << "no flow files";
  EXPECT_THAT(Log(), HasSubstr("Creating new STQ"));
}

TEST_F(FdNodeTest, WaitsForTheMailersLockAndMaintSeesWhatTheMailerSent) {
  DropTic(node_, {.Name = "test0001.tic", .Area = "PTAREA", .File = "pt.zip"});
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  ASSERT_EQ(RawEntries(node_.Read(kQueue)).size(), 3u) << Log();
  ASSERT_EQ(node_.Run({"MAINT"}).ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/PASSTHRU/pt.zip")) << "still queued";

  // The mailer sends everything while a toss waits for its lock: Otto's
  // file is marked sent, Paula's entries are taken off (her TIC deleted).
  const std::vector<std::string> paulaTic = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(paulaTic.size(), 1u);
  std::filesystem::remove(node_.At("fido/TICOUT/" + paulaTic[0]));
  const size_t before = node_.Read(kQueue).size();
  pid_t mailer = MailerHoldingLock(node_, 2000, [](const std::string& addr) {
    return addr == "2:240/500.7" ? mdRemove : mdMarkSent;
  });
  ASSERT_GT(mailer, 0);
  DropTic(node_, {.Name = "test0002.tic", .Area = "PLAIN", .File = "plain.zip"});
  auto start = std::chrono::steady_clock::now();
  tRunResult run = node_.Run({"TOSS"});
  auto waited = std::chrono::steady_clock::now() - start;
  int status = 0;
  ASSERT_EQ(waitpid(mailer, &status, 0), mailer);
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_GE(waited, std::chrono::milliseconds(1500)) << "did not wait for the lock";
  EXPECT_THAT(Log(), Not(HasSubstr("STQ locked")));

  std::string queue = node_.Read(kQueue);
  ASSERT_NE(queue.size(), before);
  std::vector<std::string> masked = Masked(queue);
  // Paula's entries went, Otto's pt.zip carries the sent bit, the new one follows.
  EXPECT_THAT(masked,
              ElementsAre(Entry(0x84000000, "2:240/2", "C:\\FIDO\\PASSTHRU\\pt.zip"),
                          Entry(0x04000000, "2:240/2", "C:\\FIDO\\FILES\\PLAIN\\plain.zip")))
      << Log();

  run = node_.Run({"MAINT"});
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_FALSE(node_.Exists("fido/PASSTHRU/pt.zip")) << Log();
  EXPECT_THAT(run.Console, HasSubstr("deleting \"C:\\FIDO\\PASSTHRU\\pt.zip\""));

  // A mailer that keeps its lock: the toss gives up after the wait, leaves
  // the queue alone and keeps the TIC for the next toss.
  node_.Write(kLock, "\r\n");
  DropTic(node_, {.Name = "test0003.tic", .Area = "PLAIN", .File = "late.zip"});
  run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 12);
  EXPECT_EQ(node_.Read(kQueue), queue);
  EXPECT_TRUE(node_.Exists("fido/inbound/test0003.tic"));
  EXPECT_THAT(Log(), HasSubstr("tFDOutbound: Could not send file "
                               "\"C:\\FIDO\\FILES\\PLAIN\\late.zip\" to User \"Otto Other\" "
                               "(2:240/2): STQ locked for more than 10 seconds!"));
  EXPECT_TRUE(node_.Exists(kLock)) << "the mailer's lock is left alone";
}

// A lock that a dead mailer left behind: the toss waits for it once, not
// once per file, queues nothing, keeps its TICs and ends with 12; a MAINT
// meanwhile keeps the passthrough file. Once the lock is gone, the next toss
// serves every link once.
TEST_F(FdNodeTest, AStaleLockKeepsTheTicsAndTheNextTossServesEveryLinkOnce) {
  node_.Write(kQueue,
              std::string("FrontDoor File Queue\x1a\0\0\x01", 24) + std::string(1000, '\0'));
  const std::string empty = node_.Read(kQueue);
  node_.Write(kLock, "\r\n");
  DropTic(node_, {.Name = "test0001.tic", .File = "one.zip", .Content = "one\r\n"});
  DropTic(node_, {.Name = "test0002.tic", .File = "two.zip", .Content = "two\r\n"});
  DropTic(node_, {.Name = "test0003.tic", .Area = "PTAREA", .File = "pt.zip"});
  auto start = std::chrono::steady_clock::now();
  tRunResult run = node_.Run({"TOSS"});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.ExitCode, 12) << Log();
  EXPECT_LT(took, std::chrono::seconds(20)) << "one wait of about 11 s, not one per file";
  EXPECT_EQ(node_.Read(kQueue), empty);
  for (const char* tic : {"test0001.tic", "test0002.tic", "test0003.tic"}) {
    EXPECT_TRUE(node_.Exists(std::string("fido/inbound/") + tic)) << tic;
    EXPECT_THAT(Log(), HasSubstr("C:\\FIDO\\INBOUND\\" + std::string(tic) +
                                 "\" is left unfinished, the next toss serves the links that "
                                 "miss it"));
  }
  const std::string log = Log();
  size_t locked = 0;
  for (size_t at = log.find("STQ locked"); at != std::string::npos;
       at = log.find("STQ locked", at + 1)) {
    ++locked;
  }
  EXPECT_EQ(locked, 1u);
  ASSERT_EQ(node_.Run({"MAINT"}).ExitCode, 0);
  EXPECT_TRUE(node_.Exists("fido/PASSTHRU/pt.zip")) << "its TIC still waits";
  // Still locked: the next toss takes the TICs up, waits once and keeps them.
  start = std::chrono::steady_clock::now();
  run = node_.Run({"TOSS"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  ASSERT_EQ(run.ExitCode, 12) << Log();
  EXPECT_EQ(node_.Read(kQueue), empty);
  EXPECT_EQ(FilesIn(node_, "fido/inbound").size(), 4u) << "three TICs and .keep";

  std::filesystem::remove(node_.At(kLock));
  run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << Log();
  EXPECT_EQ(FilesIn(node_, "fido/inbound"), std::vector<std::string>{".keep"});
  std::vector<std::string> files;
  for (const std::string& entry : Masked(node_.Read(kQueue))) {
    const size_t at = 15 + static_cast<uint8_t>(entry[14]);  // the path's length byte
    const std::string path = entry.substr(at + 1, static_cast<uint8_t>(entry[at]));
    files.push_back(AddrOf(entry) + " " + path);
  }
  std::sort(files.begin(), files.end());
  const std::vector<std::string> tics = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(tics.size(), 3u) << "one for Paula per file";
  std::vector<std::string> want = {
      "2:240/2 C:\\FIDO\\FILES\\FILES\\one.zip",     "2:240/2 C:\\FIDO\\FILES\\FILES\\two.zip",
      "2:240/2 C:\\FIDO\\PASSTHRU\\pt.zip",          "2:240/500.7 C:\\FIDO\\FILES\\FILES\\one.zip",
      "2:240/500.7 C:\\FIDO\\FILES\\FILES\\two.zip", "2:240/500.7 C:\\FIDO\\PASSTHRU\\pt.zip"};
  for (const std::string& tic : tics) want.push_back("2:240/500.7 C:\\FIDO\\TICOUT\\" + tic);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(files, want) << Log();
  const std::string bbs = node_.Read("fido/FILES/FILES/files.bbs");
  EXPECT_EQ(std::count(bbs.begin(), bbs.end(), '\n'), 2) << bbs;

  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0);
  EXPECT_EQ(Masked(node_.Read(kQueue)).size(), want.size()) << "nothing more to do";
}

TEST_F(FdNodeTest, HatchedFilesAndPackedArchivesGoThroughTheQueue) {
  if (!HaveProgram("zip") || !HaveProgram("unzip")) GTEST_SKIP() << "zip/unzip are not installed";
  node_.Write("fido/kelvane.cfg",
              ReplaceLine(FdConfig(), "MAIL=HOLD", "MAIL=HOLD\nPACKFILES=Y\nPACKTICS=Y\nPACKER=1") +
                  "[PACKER]\nPACKER=1,ZIP,zip -j -q %A -@ < %F\n");
  node_.Write("upload/NEW.ZIP", "new file\r\n");
  ASSERT_EQ(node_
                .Run({"HATCH", "File=C:\\UPLOAD\\NEW.ZIP", "Area=FILES", "From=2:240/500",
                      "To=2:240/500", "Origin=2:240/500", "Desc=New"})
                .ExitCode,
            0);
  ASSERT_EQ(node_.Run({"TOSS"}).ExitCode, 0) << Log();
  const std::string file = "C:\\FIDO\\FILES\\FILES\\new.zip";
  std::vector<std::string> tics = FilesIn(node_, "fido/TICOUT");
  ASSERT_EQ(tics.size(), 2u) << "Harry's and Paula's";
  std::vector<std::string> masked = Masked(node_.Read(kQueue));
  ASSERT_EQ(masked.size(), 3u) << Log();
  EXPECT_EQ(masked[0], Entry(0x04000000, "2:240/1", file));
  EXPECT_THAT(masked[1],
              ::testing::AnyOf(Entry(0x04000002, "2:240/1", "C:\\FIDO\\TICOUT\\" + tics[0]),
                               Entry(0x04000002, "2:240/1", "C:\\FIDO\\TICOUT\\" + tics[1])));
  EXPECT_EQ(masked[2], Entry(0x04000000, "2:240/2", file));

  // Paula packs: her archive lives in the tree under TICOUT and is queued once.
  const std::string arc = "C:\\FIDO\\TICOUT\\zone.002\\00f001f4.pnt\\00000007.c00";
  const char* arcHost = "fido/TICOUT/zone.002/00f001f4.pnt/00000007.c00";
  tRunResult run = node_.Run({"PACK"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  ASSERT_TRUE(node_.Exists(arcHost)) << Log();
  std::string queue = node_.Read(kQueue);
  masked = Masked(queue);
  ASSERT_EQ(masked.size(), 4u) << Log();
  EXPECT_EQ(masked[3], Entry(0x04100008, "2:240/500.7", arc));
  EXPECT_EQ(std::system(("unzip -tqq '" + node_.At(arcHost).string() + "'").c_str()), 0);

  // The mailer sends the archive: it truncates it and marks the entry sent.
  node_.Write(arcHost, "");
  queue[queue.size() - masked[3].size() + 9] |= static_cast<char>(0x80);
  node_.Write(kQueue, queue);
  run = node_.Run({"MAINT"});
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_FALSE(node_.Exists(arcHost));
  EXPECT_THAT(run.Console, HasSubstr("Deleting " + arc + "... Done"));
}

// FileFix changes the link and answers; the next toss announces and queues.
TEST_F(FdNodeTest, FileFixAndAnnouncementsWorkAsOnAnyNode) {
  std::string cfg = ReplaceLine(FdConfig(), "PWD=HUB",
                                "PWD=HUB\nGROUPS=1\nMAY=CONNECT,DISCONNECT,PAUSE,COMPRESSION");
  cfg = ReplaceLine(cfg, "PATH=C:\\FIDO\\FILES\\PLAIN",
                    "PATH=C:\\FIDO\\FILES\\PLAIN\nGROUP=1\nFLAGS=REMOTE");
  cfg = ReplaceLine(cfg, "BBSAREA=bbs_files", "BBSAREA=bbs_files\nANNOUNCE=1");
  cfg = ReplaceLine(cfg, "[FILEAREAS]",
                    "[ANNOUNCEGROUPS]\nGROUP=1,Echo\nAREA=FC:\\FIDO\\ECHO\nSUBJ=New files\n"
                    "FROM=File Bot,2:240/500\nTO=All,2:240/0\n[FILEAREAS]");
  node_.Write("fido/kelvane.cfg", cfg);
  node_.Write("fido/echo/.keep", "");
  tRequest request;
  request.From = "Harry Hub";
  request.To = "FileFix";
  request.Subject = "hub";
  request.Lines = {"-PLAIN"};
  node_.Write("fido/netmail/2.msg", EncodeMsg(request));

  tRunResult run = node_.Run({"SCAN"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  std::vector<std::string> answer = DecodeMsg(node_.Read("fido/netmail/3.msg")).Body();
  ASSERT_FALSE(answer.empty()) << Log();
  EXPECT_EQ(answer.front(), "PLAIN unlinked.");
  const std::string written = node_.Read("fido/kelvane.cfg");
  EXPECT_THAT(Lines(written),
              ::testing::Contains("OUTBOUND=C:\\FIDO\\FD\\QUEUE.STQ,C:\\FIDO\\FD\\QUEUE.LCK"));

  DropTic(node_, {});
  run = node_.Run({"TOSS"});
  ASSERT_EQ(run.ExitCode, 0) << run.Console;
  EXPECT_THAT(run.Console, HasSubstr("Announcing to area \"FC:\\FIDO\\ECHO\""));
  EXPECT_TRUE(node_.Exists("fido/echo/2.msg"));
  EXPECT_EQ(RawEntries(node_.Read(kQueue)).size(), 3u) << Log();
}

}  // namespace
}  // namespace kv::test
