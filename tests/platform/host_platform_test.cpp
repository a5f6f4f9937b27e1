// What only the POSIX host does: commands, host paths, owners, signals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/contract_worlds.h"
#include "platform/errors.h"

namespace kv {
namespace {

class HostPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(world_.Root().empty());
    if (const char* c = std::getenv("COMSPEC")) savedComspec_ = c;
    unsetenv("COMSPEC");
  }
  void TearDown() override {
    if (savedComspec_) {
      setenv("COMSPEC", savedComspec_->c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
  }
  tPlatform& P() { return world_.Platform(); }
  std::string Root() const { return world_.Root(); }

  tHostWorld world_;
  std::optional<std::string> savedComspec_;
};

TEST_F(HostPlatform, RunCommandGivesTheExitCodeOfTheShell) {
  struct {
    const char* cmd;
    int code;
  } cases[] = {
      {"exit 3", 3},
      {"true", 0},
      {"false", 1},
      {"kill -KILL $$", 128 + 9},
      {"no-such-command-anywhere 2>/dev/null", 127},
  };
  for (const auto& c : cases) EXPECT_EQ(P().RunCommand(c.cmd), c.code) << c.cmd;

  std::string out = Root() + "/out.txt";
  ASSERT_EQ(P().RunCommand("printf '%s' \"a b\" > " + out), 0);
  std::unique_ptr<tFile> f;
  ASSERT_EQ(P().Open(out, omRead, f), 0);
  char buf[16];
  size_t got = 0;
  ASSERT_EQ(f->Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "a b") << "the whole line reaches the shell";
}

TEST_F(HostPlatform, RunCommandStartsComspecWithSlashC) {
  std::string script = Root() + "/comspec.sh";
  std::string log = Root() + "/args.txt";
  std::unique_ptr<tFile> f;
  ASSERT_EQ(P().Open(script, omCreate, f), 0);
  ASSERT_EQ(f->Write("#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > " + log + "\nexit 7\n"),
            0);
  ASSERT_EQ(f->Close(), 0);
  ASSERT_EQ(P().RunCommand("chmod +x " + script), 0);

  setenv("COMSPEC", script.c_str(), 1);
  EXPECT_EQ(P().RunCommand("copy A.TIC B.TIC"), 7);
  ASSERT_EQ(P().Open(log, omRead, f), 0);
  char buf[64];
  size_t got = 0;
  ASSERT_EQ(f->Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "2|/C|copy A.TIC B.TIC");

  setenv("COMSPEC", (Root() + "/missing.com").c_str(), 1);
  EXPECT_EQ(P().RunCommand("copy A B"), -1) << "an interpreter that cannot start";
}

TEST_F(HostPlatform, HostPathResolvesLetterCase) {
  ASSERT_EQ(P().MakeDir(Root() + "/Inbound"), 0);
  ASSERT_EQ(P().MakeDir(Root() + "/Inbound/Sub"), 0);
  std::unique_ptr<tFile> f;
  ASSERT_EQ(P().Open(Root() + "/Inbound/File.TIC", omCreate, f), 0);
  ASSERT_EQ(f->Close(), 0);

  struct {
    const char* path;
    const char* host;  // under the root
  } cases[] = {
      {"T:\\INBOUND\\FILE.TIC", "/Inbound/File.TIC"},
      {"T:\\inbound\\file.tic", "/Inbound/File.TIC"},
      {"T:\\Inbound\\File.TIC", "/Inbound/File.TIC"},
      {"T:\\INBOUND\\NEW.TIC", "/Inbound/NEW.TIC"},  // new names keep their case
      {"T:\\INBOUND\\SUB\\", "/Inbound/Sub/"},
      {"T:\\INBOUND\\SUB\\NEW\\X.TIC", "/Inbound/Sub/NEW/X.TIC"},
      {"T:\\NODIR\\X", "/NODIR/X"},
      {"T:\\INBOUND\\FILE.TIC\\X", "/Inbound/File.TIC/X"},
  };
  for (const auto& c : cases) EXPECT_EQ(P().HostPath(c.path), Root() + c.host) << c.path;
  EXPECT_EQ(P().HostPath("/"), "/");
}

// Large directories are not read again for every new name; what this
// process adds and what other programs add must still be found.
TEST_F(HostPlatform, CaseLookupInALargeDirectorySeesEveryChange) {
  std::string dir = Root() + "/area";
  ASSERT_EQ(P().MakeDir(dir), 0);
  std::unique_ptr<tFile> f;
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(P().Open(dir + "/f" + std::to_string(i) + ".zip", omCreateNew, f), 0) << i;
  }
  EXPECT_EQ(P().HostPath("T:\\AREA\\F599.ZIP"), dir + "/f599.zip");

  for (int i = 0; i < 3; ++i) {
    std::string name = "New" + std::to_string(i) + ".Tic";
    ASSERT_EQ(P().Open(dir + "/" + name, omCreateNew, f), 0);
    EXPECT_EQ(P().HostPath("T:\\AREA\\NEW" + std::to_string(i) + ".TIC"), dir + "/" + name);
  }
  EXPECT_EQ(P().Rename(dir + "/f0.zip", dir + "/Moved.Zip"), 0);
  EXPECT_EQ(P().HostPath("T:\\AREA\\MOVED.ZIP"), dir + "/Moved.Zip");
  EXPECT_EQ(P().HostPath("T:\\AREA\\F0.ZIP"), dir + "/F0.ZIP") << "gone after the rename";

  // Another program adds and renames entries behind our back; the kernel's
  // reports, read every tenth of a second, tell.
  ASSERT_EQ(P().RunCommand("touch " + dir + "/Outside.Tic && mv " + dir + "/f1.zip " + dir +
                           "/Other.Zip"),
            0);
  P().SleepMs(150);
  EXPECT_EQ(P().HostPath("T:\\AREA\\OUTSIDE.TIC"), dir + "/Outside.Tic");
  EXPECT_EQ(P().HostPath("T:\\AREA\\OTHER.ZIP"), dir + "/Other.Zip");
  EXPECT_EQ(P().Open("T:\\AREA\\F1.ZIP", omRead, f), kErrFileNotFound);
  EXPECT_EQ(P().Rename("T:\\AREA\\F2.ZIP", "T:\\AREA\\OUTSIDE.TIC"), kErrAccessDenied);
}

// Only ASCII letters fold: bytes that differ by the case bit elsewhere ('['
// and '{', '@' and '`', UTF-8 letters) are other names; also across the
// eight-byte steps of long names.
TEST_F(HostPlatform, CaseLookupFoldsOnlyAsciiLetters) {
  std::string dir = Root() + "/fold";
  ASSERT_EQ(P().MakeDir(dir), 0);
  std::unique_ptr<tFile> f;
  for (const char* name : {"a[b].txt", "x@y.zip", "\xc3\xa4pfel.zip", "a-very-long-name.tar.gz"}) {
    ASSERT_EQ(P().Open(dir + "/" + name, omCreateNew, f), 0) << name;
  }
  const struct {
    const char* asked;
    const char* found;  // as stored; empty: not found, kept as asked
  } cases[] = {
      {"A[B].TXT", "a[b].txt"},
      {"a{b}.txt", ""},
      {"X@Y.ZIP", "x@y.zip"},
      {"x`y.zip", ""},
      {"\xc3\x84PFEL.ZIP", ""},
      {"\xc3\xa4PFEL.ZIP", "\xc3\xa4pfel.zip"},
      {"A-VERY-LONG-NAME.TAR.GZ", "a-very-long-name.tar.gz"},
      {"A-VERY-LONG-NAME.TAR.GY", ""},
  };
  for (const auto& c : cases) {
    const std::string expected = dir + "/" + (*c.found != 0 ? c.found : c.asked);
    EXPECT_EQ(P().HostPath(dir + "/" + c.asked), expected) << c.asked;
  }
}

// What a link sends can only ever be a regular file: an entry that is a
// symbolic link (to a file or to nothing) or a FIFO is told, never opened.
TEST_F(HostPlatform, OpenEntryRefusesLinksAndFifosWithoutWaiting) {
  std::string dir = Root() + "/entries";
  ASSERT_EQ(P().MakeDir(dir), 0);
  std::unique_ptr<tFile> f;
  ASSERT_EQ(P().Open(dir + "/real.zip", omCreate, f), 0);
  ASSERT_EQ(f->Close(), 0);
  ASSERT_EQ(symlink((dir + "/real.zip").c_str(), (dir + "/link.zip").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/none.zip").c_str(), (dir + "/dangling.zip").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/fifo.zip").c_str(), 0600), 0);
  const struct {
    const char* name;
    tEntryKind kind;
  } cases[] = {{"link.zip", ekLink}, {"dangling.zip", ekLink}, {"fifo.zip", ekOther}};
  for (const auto& c : cases) {
    tDirEntry entry;
    EXPECT_EQ(P().OpenEntry(dir + "/" + c.name, f, entry), kErrAccessDenied) << c.name;
    EXPECT_EQ(entry.Kind, c.kind) << c.name;
    EXPECT_EQ(f, nullptr) << c.name;
  }
}

// With two names that differ only in case, the first in directory order wins.
TEST_F(HostPlatform, CaseLookupTakesTheFirstEntryInDirectoryOrder) {
  for (int entries : {0, 400}) {
    std::string dir = Root() + "/d" + std::to_string(entries);
    ASSERT_EQ(P().MakeDir(dir), 0);
    std::unique_ptr<tFile> f;
    for (int i = 0; i < entries; ++i)
      ASSERT_EQ(P().Open(dir + "/" + std::to_string(i), omCreate, f), 0);
    for (const char* name : {"dup.txt", "DUP.TXT", "Dup.txt"}) {
      ASSERT_EQ(P().RunCommand(std::string("touch ") + dir + "/" + name), 0);
    }
    std::string first;
    for (const tDirEntry& e : P().FindFiles(dir + "/DUP.TXT", saFiles)) {
      if (first.empty()) first = e.Name;
    }
    EXPECT_EQ(P().HostPath(dir + "/dUP.TXT"), dir + "/" + first) << entries << " entries";
  }
}

TEST_F(HostPlatform, RenameDoesNotCrossFileSystemsSilently) {
  // /dev/shm is a separate file system on Linux; skip where it is not.
  std::optional<tFileInfo> shm = P().Stat("/dev/shm");
  if (!shm || !shm->IsDir) GTEST_SKIP() << "no /dev/shm";
  std::string other;
  if (P().CreateUnique("/dev/shm", other) != 0) GTEST_SKIP() << "/dev/shm not writable";
  std::string mine = Root() + "/moved";
  int16_t renamed = P().Rename(other, mine);
  int16_t replaced = P().Replace(other, mine);
  (void)P().Remove(other);
  if (renamed == 0) GTEST_SKIP() << "/dev/shm is on the same file system here";
  EXPECT_EQ(renamed, kErrNotSameDevice);
  EXPECT_EQ(replaced, kErrNotSameDevice);
}

// Whether the kernel itself refuses copy_file_range from one file to the other.
bool RangeCopyRefused(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(to.c_str(), O_WRONLY | O_CLOEXEC);
  const bool refused =
      in >= 0 && out >= 0 && copy_file_range(in, nullptr, out, nullptr, 1, 0) < 0 && errno == EXDEV;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return refused;
}

// The kernel's copy and its fallbacks: within one file system, across two
// (where copy_file_range refuses and sendfile copies), and onto a full disk.
TEST_F(HostPlatform, CopyContentCopiesInTheKernelAcrossFileSystemsAndTellsAFullDisk) {
  std::string content(5u << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 % 253);
  const std::string source = Root() + "/source.bin";
  std::unique_ptr<tFile> in;
  ASSERT_EQ(P().Open(source, omCreate, in), 0);
  ASSERT_EQ(in->Write(content), 0);
  ASSERT_EQ(in->Close(), 0);
  auto whole = [&](const std::string& path) {
    std::unique_ptr<tFile> file;
    std::string back(content.size() + 1, '\0');
    size_t got = 0;
    if (P().Open(path, omRead, file) != 0 || file->Read(back.data(), back.size(), got) != 0) {
      return std::string();
    }
    back.resize(got);
    return back;
  };
  std::string other;
  const bool shm = P().CreateUnique("/dev/shm", other) == 0;
  const struct {
    std::string target;
    int16_t rc;
  } cases[] = {{Root() + "/copy.bin", kErrOk}, {other, kErrOk}, {"/dev/full", kErrDiskWrite}};
  for (const auto& c : cases) {
    if (c.target.empty() || (c.target == "/dev/full" && !P().Stat("/dev/full"))) continue;
    std::unique_ptr<tFile> out;
    ASSERT_EQ(P().Open(source, omRead, in), 0);
    ASSERT_EQ(P().Open(c.target, omCreate, out), 0) << c.target;
    EXPECT_EQ(P().CopyContent(*in, *out), c.rc) << c.target;
    EXPECT_EQ(out->Close(), 0);
    if (c.rc == kErrOk) {
      EXPECT_TRUE(whole(c.target) == content) << c.target;
    }
  }
  // Refused once between two file systems, copy_file_range is not asked
  // again for them; within one file system it still is.
  if (shm && RangeCopyRefused(source, other)) {
    auto copy = [&](const std::string& target) {
      std::unique_ptr<tFile> out;
      ASSERT_EQ(P().Open(source, omRead, in), 0);
      ASSERT_EQ(P().Open(target, omCreate, out), 0);
      EXPECT_EQ(P().CopyContent(*in, *out), 0) << target;
      EXPECT_EQ(out->Close(), 0);
      EXPECT_TRUE(whole(target) == content) << target;
    };
    const uint64_t asked = KernelRangeCopyCalls();
    copy(other);
    EXPECT_EQ(KernelRangeCopyCalls(), asked) << "asked again across the same file systems";
    copy(Root() + "/again.bin");
    EXPECT_GT(KernelRangeCopyCalls(), asked) << "not asked within one file system";
  }
  if (shm) (void)P().Remove(other);
}

TEST_F(HostPlatform, CopyAccessKeepsOwnerAndGroupAsFarAsTheHostAllows) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  constexpr uid_t kNobody = 65534;
  const std::string model = Root() + "/kelvane.cfg";
  const std::string target = Root() + "/KV000001";
  std::unique_ptr<tFile> f;
  for (const std::string& path : {model, target}) {
    ASSERT_EQ(P().Open(path, omCreate, f), 0);
    ASSERT_EQ(f->Close(), 0);
  }
  ASSERT_EQ(chown(model.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(model.c_str(), 0640), 0);
  ASSERT_EQ(P().CopyAccess(model, target), 0);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Not root, the file stays ours, but it still gets the mode.
  ASSERT_EQ(chown(model.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(model.c_str(), 0600), 0);
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(9);
        if (P().CopyAccess(model, target) != 0) std::_Exit(1);
        struct stat now;
        if (stat(target.c_str(), &now) != 0) std::_Exit(2);
        std::_Exit((now.st_mode & 07777) == 0600 && now.st_uid == kNobody ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// The first signal is only noted for the run to stop at its next safe point;
// the second ends the process at once. Each case runs in a child process.
TEST(HostBreak, FirstSignalIsNotedSecondEndsTheProcessWithCode255) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct {
    int sig;
    const char* name;
    int second;  // another signal: the same one at once would be one request
  } cases[] = {
      {SIGINT, "SIGINT", SIGTERM}, {SIGTERM, "SIGTERM", SIGHUP}, {SIGHUP, "SIGHUP", SIGINT}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          std::unique_ptr<tPlatform> host = MakeHostPlatform();
          InstallBreakHandler();
          if (host->Interrupted()) std::_Exit(1);
          std::raise(c.sig);
          if (host->Interruption() != c.name) std::_Exit(2);
          // Asked to stop, the run does not wait at a console question.
          if (!host->ConsoleReadLine().empty()) std::_Exit(3);
          // A command that runs meanwhile is waited for.
          if (host->RunCommand("exit 4") != 4) std::_Exit(4);
          std::raise(c.second);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "")
        << c.name;
  }
}

// timeout(1) signals the program and then its process group: the same
// signal twice at once is one request, the same signal later a second one.
TEST(HostBreak, TheSameSignalTwiceAtOnceIsOneRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<tPlatform> host = MakeHostPlatform();
        InstallBreakHandler();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        if (host->Interruption() != "SIGTERM") std::_Exit(1);
        std::fprintf(stderr, "still running\n");
        host->SleepMs(1100);
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(255), "still running");
}

TEST(HostBreak, ASignalDuringACommandWaitsForItsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::unique_ptr<tPlatform> host = MakeHostPlatform();
        InstallBreakHandler();
        // The shell signals this process and goes on; its exit code still comes back.
        if (host->RunCommand("kill -TERM $PPID; sleep 0.2; exit 5") != 5) std::_Exit(1);
        std::_Exit(host->Interruption() == "SIGTERM" ? 7 : 2);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace kv
