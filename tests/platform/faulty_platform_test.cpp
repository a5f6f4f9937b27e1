/*
 * Checks that injected faults hit the chosen calls while the others reach the in-memory platform
 * underneath. The tests act through the faulty wrapper and look at the result in the wrapped
 * platform, which the faults do not touch.
 */
#include "fakes/faulty_platform.h"

#include <gtest/gtest.h>

#include "fakes/mem_platform.h"
#include "platform/errors.h"

namespace kv {
namespace {

class FaultyPlatform : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mem_.WriteFile("/IN/A.TIC", "area")); }

  // Gives back the code of the first step that fails, so a test can tell a failed open from a
  // failed write.
  int16_t Append(std::string_view path, std::string_view text) {
    std::unique_ptr<tFile> f;
    if (int16_t rc = faulty_.Open(path, omOpenOrCreate, f); rc != 0) return rc;
    if (int16_t rc = f->SeekEnd(); rc != 0) return rc;
    if (int16_t rc = f->Write(text); rc != 0) return rc;
    return f->Close();
  }

  // Declared before faulty_, which is built on it and so must be destroyed first.
  tMemPlatform mem_;
  tFaultyPlatform faulty_{mem_};
};

TEST_F(FaultyPlatform, FailsTheNthCallOfAKindOnly) {
  // The fault starts at the second open and lasts for two: calls 2 and 3 fail, 1 and 4 go through.
  faulty_.FailOn(foOpen, kErrSharing, 2, 2);
  std::unique_ptr<tFile> f;
  EXPECT_EQ(faulty_.Open("/IN/A.TIC", omRead, f), 0);
  EXPECT_EQ(faulty_.Open("/IN/A.TIC", omRead, f), kErrSharing);
  // The first open had filled f, so a failed open must also clear it.
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(faulty_.Open("/IN/A.TIC", omRead, f), kErrSharing);
  EXPECT_EQ(faulty_.Open("/IN/A.TIC", omRead, f), 0);
  EXPECT_EQ(faulty_.Calls(foOpen), 4u);
  EXPECT_EQ(faulty_.Calls(foRemove), 0u);
  EXPECT_EQ(faulty_.Remove("/IN/A.TIC"), 0) << "other kinds go through";
}

TEST_F(FaultyPlatform, FailsAlwaysUntilCleared) {
  faulty_.FailAlways(foRename, kErrNotSameDevice);
  faulty_.FailAlways(foStat, kErrAccessDenied);
  faulty_.FailAlways(foFindFiles, kErrAccessDenied);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(faulty_.Rename("/IN/A.TIC", "/IN/B.TIC"), kErrNotSameDevice);
  // Stat and FindFiles return no code; their faults show as no value and an empty list.
  EXPECT_FALSE(faulty_.Stat("/IN/A.TIC").has_value());
  EXPECT_TRUE(faulty_.FindFiles("/IN/*.*", saFiles).empty());
  EXPECT_TRUE(mem_.Exists("/IN/A.TIC")) << "a failed call changes nothing";
  faulty_.ClearFaults();
  EXPECT_EQ(faulty_.Rename("/IN/A.TIC", "/IN/B.TIC"), 0);
  EXPECT_TRUE(mem_.Exists("/IN/B.TIC"));
}

TEST_F(FaultyPlatform, FaultsOnOpenFilesFollowTheirPath) {
  faulty_.FailAlways(foWrite, kErrDiskWrite, "\\out\\");
  faulty_.FailAlways(foLock, kErrLockViolation, "A.TIC");
  EXPECT_EQ(Append("C:\\OUT\\LOG.TXT", "x"), kErrPathNotFound) << "the open fails first";
  ASSERT_TRUE(mem_.MakeDirs("/OUT"));
  EXPECT_EQ(Append("C:\\OUT\\LOG.TXT", "x"), kErrDiskWrite) << "disk full for that directory";
  EXPECT_EQ(Append("C:\\IN\\LOG.TXT", "x"), 0);
  // The open made the file before the write failed, so it exists but is empty.
  EXPECT_EQ(mem_.ReadFile("/OUT/LOG.TXT"), "");
  EXPECT_EQ(mem_.ReadFile("/IN/LOG.TXT"), "x");

  std::unique_ptr<tFile> a;
  std::unique_ptr<tFile> log;
  ASSERT_EQ(faulty_.Open("/in/a.tic", omReadWrite, a), 0);
  ASSERT_EQ(faulty_.Open("/IN/LOG.TXT", omReadWrite, log), 0);
  EXPECT_EQ(a->Lock(0, 1), kErrLockViolation) << "matched ignoring case";
  EXPECT_EQ(log->Lock(0, 1), 0);
  // Failed calls count too: one lock was refused and one went through.
  EXPECT_EQ(faulty_.Calls(foLock), 2u);
  char buf[8];
  size_t got = 0;
  ASSERT_EQ(a->Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "area");
}

TEST_F(FaultyPlatform, ACloseFaultStillClosesTheFile) {
  faulty_.FailOn(foClose, kErrDiskWrite);
  std::unique_ptr<tFile> f;
  ASSERT_EQ(faulty_.Open("/IN/A.TIC", omReadWrite, f), 0);
  ASSERT_EQ(f->Lock(0, 4), 0);
  EXPECT_EQ(f->Close(), kErrDiskWrite);
  std::unique_ptr<tFile> other;
  // Opened past the wrapper, so this handle meets the real lock state.
  ASSERT_EQ(mem_.Open("/IN/A.TIC", omReadWrite, other), 0);
  EXPECT_EQ(other->Lock(0, 4), 0) << "the lock went with the close";
}

}  // namespace
}  // namespace kv
