// Announcements that cannot be written are kept in HOMEDIR's kelvane.ann and
// written by the next run that can, once: also when a run stored the message
// but could not note that it did.
#include <gmock/gmock.h>

#include "announce/announce.h"
#include "announce/announce_world.h"
#include "context/exit_codes.h"
#include "fakes/faulty_platform.h"

namespace kv::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kPending = "/fido/kelvane.ann";

class KeptAnnounce : public AnnounceWorld {
 protected:
  void SetUp() override {
    AnnounceWorld::SetUp();
    Config().HomeDir = "/fido/";
    AddGroup(1, "F/mail/echo");
    ASSERT_EQ(fs_.RemoveDir("/mail/echo"), 0);  // not there yet
    tUser& paula = AddLink("Paula Point", "2:240/500.7");
    tFileArea& area = AddArea("FILES", {1});
    Connect(area, paula);
    Config().Netmail = "F/fido/nowhere";
    Receive(area, "ONE.ZIP", 10, "2:240/1", "The first file");
  }
  // Every line of every message of the *.MSG area.
  std::vector<std::string> AllLines(const std::string& dir) {
    std::vector<std::string> lines;
    for (const tReadMsg& msg : Messages(dir)) {
      lines.insert(lines.end(), msg.Lines.begin(), msg.Lines.end());
    }
    return lines;
  }
  // The areas are made, and nothing new arrived.
  int NextRun(tRun& run) {
    fs_.MakeDirs("/mail/echo");
    fs_.MakeDirs("/fido/nowhere");
    return Announce(run, tRunLists());
  }
};

TEST_F(KeptAnnounce, KeptUntilTheAreasCanBeUsedAndThenWrittenOnce) {
  EXPECT_EQ(Announce(run_, lists_), kExitUnfinished);
  EXPECT_TRUE(fs_.Exists(kPending));
  EXPECT_THAT(Log(), Contains("1 Couldn't open announce area \"F/mail/echo\": Error 500!"));
  EXPECT_THAT(Log(), Contains("1 Kept for the next run: the announcement of 1 new file(s) of "
                              "FILES in \"F/mail/echo\" (the area cannot be opened or made: "
                              "Error 500), in \"/fido/kelvane.ann\""));
  EXPECT_THAT(Log(), Contains("1 Kept for the next run: the announcement of 1 new file(s) of "
                              "FILES to Paula Point (2:240/500.7) in \"F/fido/nowhere\" (the "
                              "netmail area cannot be opened or made: Error 500), in "
                              "\"/fido/kelvane.ann\""));
  EXPECT_THAT(Log(),
              Contains("1 2 announcement(s) kept for the next run in \"/fido/kelvane.ann\""));

  // A run whose areas still cannot be used keeps them and says so.
  EXPECT_EQ(Announce(run_, tRunLists()), kExitUnfinished);
  EXPECT_THAT(Log(), Contains(HasSubstr("1 Still kept for a later run: the announcement of 1 new "
                                        "file(s) of FILES in \"F/mail/echo\"")));

  EXPECT_EQ(NextRun(run_), kExitOk);
  EXPECT_FALSE(fs_.Exists(kPending));
  EXPECT_THAT(Log(), Contains("2 Announced 1 new file(s) of FILES in \"F/mail/echo\", kept by an "
                              "earlier run"));
  EXPECT_THAT(Log(), Contains("2 Announced 1 new file(s) of FILES to Paula Point (2:240/500.7) "
                              "in \"F/fido/nowhere\", kept by an earlier run"));
  EXPECT_THAT(AllLines("/mail/echo"), Contains("ONE.ZIP      05.01.24         10b The first file"));
  EXPECT_EQ(Messages("/mail/echo").size(), 1u);
  ASSERT_EQ(Messages("/fido/nowhere").size(), 1u);
  EXPECT_EQ(Messages("/fido/nowhere")[0].To, "Paula Point");

  EXPECT_EQ(NextRun(run_), kExitOk);
  EXPECT_EQ(Messages("/mail/echo").size(), 1u) << "written once";
  EXPECT_EQ(Messages("/fido/nowhere").size(), 1u) << "written once";
}

// The run that writes the kept announcements stores the netmail, then the
// disk fills up: it cannot note it written, as a run killed at that moment.
// The run after it finds the message by its MSGID and writes it not again.
TEST_F(KeptAnnounce, AMessageStoredButNotNotedIsFoundAndNotWrittenAgain) {
  ASSERT_EQ(Announce(run_, lists_), kExitUnfinished);
  {
    tFaultyPlatform full(fs_);
    tOwnedRun run(full);
    ASSERT_TRUE(run.Log.OpenLog("/fido/kv.log", "KV", "test"));
    run.Config = std::make_unique<tConfig>(Config());
    // The echomail is noted as attempted and as written, the netmail as
    // attempted; nothing later changes the file, as after a kill.
    full.FailOn(foWrite, kErrDiskWrite, 4, 0, "kelvane.ann");
    full.FailAlways(foRemove, kErrAccessDenied, "kelvane.ann");
    (void)NextRun(run);
  }
  ASSERT_EQ(Messages("/mail/echo").size(), 1u);
  ASSERT_EQ(Messages("/fido/nowhere").size(), 1u);
  ASSERT_TRUE(fs_.Exists(kPending));

  EXPECT_EQ(NextRun(run_), kExitOk);
  EXPECT_EQ(Messages("/mail/echo").size(), 1u) << "not written twice";
  EXPECT_EQ(Messages("/fido/nowhere").size(), 1u) << "not written twice";
  EXPECT_FALSE(fs_.Exists(kPending));
  EXPECT_THAT(Log(), Contains("2 The announcement of 1 new file(s) of FILES to Paula Point "
                              "(2:240/500.7) in \"F/fido/nowhere\" that an earlier run kept was "
                              "stored by it"));
}

// A toss keeps its announcements under a token, all or none: a write cut
// short by a full disk leaves none, a batch that a kill cut before its end
// counts as never kept, and only a whole one is held.
TEST_F(KeptAnnounce, ATossesAnnouncementsAreKeptWholeOrNotAtAll) {
  const std::vector<tPendingAnnounce> items = RunAnnouncements(run_, lists_);
  ASSERT_EQ(items.size(), 2u) << "the group's message and Paula's netmail";
  {
    tFaultyPlatform full(fs_);
    full.FailOn(foWrite, kErrDiskWrite, 1, 1, "kelvane.ann");
    full.ShortWrites(20);
    tPendingAnnounces pending(full, run_.Log, kPending);
    EXPECT_FALSE(pending.KeepBatch(items, "t1"));
    EXPECT_FALSE(pending.Holds("t1"));
  }
  EXPECT_EQ(fs_.ReadFile(kPending).value_or(""), "") << "cut back";

  tPendingAnnounces whole(fs_, run_.Log, kPending);
  ASSERT_TRUE(whole.KeepBatch(items, "t2"));
  const std::string bytes = fs_.ReadFile(kPending).value_or("");
  for (size_t cut : {bytes.size() - 1, bytes.size() - 9, size_t{30}}) {
    ASSERT_TRUE(fs_.WriteFile(kPending, bytes.substr(0, cut)));
    tPendingAnnounces loaded(fs_, run_.Log, kPending);
    loaded.Load();
    EXPECT_THAT(loaded.Items(), IsEmpty()) << cut;
    EXPECT_FALSE(loaded.Holds("t2")) << cut;
  }
  ASSERT_TRUE(fs_.WriteFile(kPending, bytes));
  tPendingAnnounces loaded(fs_, run_.Log, kPending);
  loaded.Load();
  EXPECT_EQ(loaded.Items().size(), 2u);
  EXPECT_TRUE(loaded.Holds("t2"));
}

TEST_F(KeptAnnounce, NothingToKeepLeavesNoFile) {
  fs_.MakeDirs("/mail/echo");
  fs_.MakeDirs("/fido/nowhere");
  EXPECT_EQ(Announce(run_, lists_), kExitOk);
  EXPECT_FALSE(fs_.Exists(kPending));
  EXPECT_EQ(Messages("/mail/echo").size(), 1u);
  EXPECT_EQ(Announce(run_, tRunLists()), kExitOk);
  EXPECT_FALSE(fs_.Exists(kPending));
}

}  // namespace
}  // namespace kv::test
