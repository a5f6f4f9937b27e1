// What every outbound kind promises its callers (the toss, PACK and MAINT),
// checked through the interface alone in each world of outbound_worlds.h.
// The bytes a kind writes are checked by that kind's own tests.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "outbound/outbound.h"
#include "outbound/outbound_worlds.h"

namespace kv {
namespace {

tUser Link(std::string_view name, std::string_view addr, uint8_t mail) {
  tUser link;
  link.Name = std::string(name);
  link.Addr = ParseAddress(addr);
  link.Mail = mail;
  return link;
}

template <class W>
class OutboundContract : public ::testing::Test {
 protected:
  tOutbound& Ob() { return world_.Outbound(); }
  tPlatform& P() { return world_.Platform(); }

  // Creates the file with this text or replaces what it held, and returns the path so that calls
  // can be nested. EXPECT is used since ASSERT cannot leave a function that returns a value; the
  // null check keeps a failed open from crashing the test.
  std::string Write(const std::string& path, std::string_view text) {
    std::unique_ptr<tFile> file;
    EXPECT_EQ(P().Open(path, omCreate, file), kErrOk) << path;
    if (file) {
      EXPECT_EQ(file->Write(text), kErrOk) << path;
      EXPECT_EQ(file->Close(), kErrOk) << path;
    }
    return path;
  }

  // The mailer has sent the file: it leaves the queue, and the file is kept,
  // deleted or truncated as its kind says.
  void Deliver(const tUser& link, const std::string& path, tSendKind kind) {
    world_.MailerSent(link, path);
    if (kind == skDelete) {
      EXPECT_EQ(P().Remove(path), kErrOk) << path;
    }
    if (kind == skTruncate) Write(path, "");
  }

  // IsSent, the queue read in one pass and its listing must give the same
  // answer.
  void ExpectQueued(const tUser& link, const std::string& path, bool queued) {
    EXPECT_EQ(Ob().IsSent(link, path), !queued) << link.Name << " " << path;
    EXPECT_EQ(Ob().QueuedFiles(link).Holds(path), queued) << link.Name << " " << path;
    const tQueueListing listing = Ob().ListQueued(link);
    EXPECT_TRUE(listing.Readable);
    // Counting the hits, not just finding one, also catches a file that is listed twice.
    size_t listed = 0;
    for (const tQueueEntry& entry : listing.Entries) listed += entry.Path == path ? 1 : 0;
    EXPECT_EQ(listed, queued ? 1u : 0u) << "listed: " << link.Name << " " << path;
  }

  // A missing file gives nullopt and an empty one 0, which the purge test must tell apart.
  std::optional<uint64_t> SizeOf(const std::string& path) {
    std::optional<tFileInfo> info = P().Stat(path);
    return info ? std::optional<uint64_t>(info->Size) : std::nullopt;
  }

  // gtest builds a new fixture for each test, so what one test queues is not in the world object
  // of the next.
  W world_;
  const tUser hub_ = Link("Harry Hub", "2:240/1", mfNormal);
  const tUser point_ = Link("Paula Point", "2:240/500.7", mfCrash);
  const tUser far_ = Link("Ulla Uplink", "1:100/5", mfHold);
  // In another domain: its own directory beside the outbound.
  const tUser fsx_ = Link("Fay Fsx", "21:1/200@fsxnet", mfNormal);
};

// Runs each test below once per world. The fixture's base depends on the type parameter, so the
// tests must reach its members through this->.
TYPED_TEST_SUITE(OutboundContract, tOutboundWorlds, tOutboundWorldNames);

TYPED_TEST(OutboundContract, FilesStayQueuedForTheirLinkUntilTheMailerHasSentThem) {
  const tSendKind kinds[] = {skPlain, skDelete, skTruncate};
  for (const tUser* link : {&this->hub_, &this->point_, &this->far_, &this->fsx_}) {
    std::vector<std::string> files;
    for (tSendKind kind : kinds) {
      // The name joins the node and the kind. The nodes 1, 500, 5 and 200 all differ, so no two
      // links share a path and a hit under the wrong link is a real mix-up.
      files.push_back(this->Write(this->world_.Path("fido/" + std::to_string(link->Addr.Node) +
                                                    "-" + std::to_string(kind) + ".zip"),
                                  "data"));
      EXPECT_TRUE(this->Ob().SendFile(*link, files.back(), kind));
    }
    for (const std::string& file : files) {
      this->ExpectQueued(*link, file, true);
      for (const tUser* other : {&this->hub_, &this->point_, &this->far_, &this->fsx_}) {
        if (other != link) this->ExpectQueued(*other, file, false);
      }
    }
    this->ExpectQueued(*link, this->world_.Path("fido/never-queued.zip"), false);

    // The middle file goes first, so that taking out one entry is seen to leave the one before it
    // and the one after it queued.
    this->Deliver(*link, files[1], kinds[1]);
    this->ExpectQueued(*link, files[0], true);
    this->ExpectQueued(*link, files[1], false);
    this->ExpectQueued(*link, files[2], true);
    this->Deliver(*link, files[0], kinds[0]);
    this->Deliver(*link, files[2], kinds[2]);
    EXPECT_TRUE(this->Ob().QueuedFiles(*link).Empty()) << link->Name;
  }
  EXPECT_EQ(this->world_.Log().ErrorLines(), 0u);
}

TYPED_TEST(OutboundContract, AnArchiveIsFilledUntilTheMailerHasSentAndEmptiedIt) {
  // Asking for a name uses nothing up: a name stays current while its file is missing or holds
  // data. Only an empty file, the trace of a sent archive, moves the link on to its next name.
  const std::string first = this->Ob().GetArchiveName(this->hub_);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(this->Ob().GetArchiveName(this->hub_), first) << "not made yet: still the one";
  EXPECT_NE(this->Ob().GetArchiveName(this->point_), first) << "each link has its own";
  EXPECT_NE(this->Ob().GetArchiveName(this->fsx_), first) << "also in another domain";

  this->Write(first, "PK data");
  EXPECT_TRUE(this->Ob().SendFile(this->hub_, first, skTruncate));
  EXPECT_EQ(this->Ob().GetArchiveName(this->hub_), first) << "holds data: filled further";

  this->Deliver(this->hub_, first, skTruncate);
  const std::string second = this->Ob().GetArchiveName(this->hub_);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, first) << "emptied: the next name";
  EXPECT_EQ(this->Ob().GetArchiveName(this->hub_), second);
  EXPECT_EQ(this->world_.Log().ErrorLines(), 0u);
}

TYPED_TEST(OutboundContract, ArchiveNamesRunOutWhenEveryOneHasBeenEmptied) {
  std::set<std::string> names;
  std::string name;
  // The limit of 200 ends the loop for a kind that never runs out; name is then still set and the
  // check below fails. Otherwise the loop stops at the empty name, which is not put into the set.
  for (int i = 0; i < 200 && !(name = this->Ob().GetArchiveName(this->point_)).empty(); ++i) {
    EXPECT_TRUE(names.insert(name).second) << name << " given twice";
    this->Write(name, "");  // sent and emptied
  }
  EXPECT_EQ(name, "") << "never ran out";
  EXPECT_GE(names.size(), 10u);
  EXPECT_NE(this->Ob().GetArchiveName(this->hub_), "") << "another link's names are its own";
}

TYPED_TEST(OutboundContract, PurgeSentDeletesEmptiedArchivesAndNothingElse) {
  const std::string emptied = this->Ob().GetArchiveName(this->hub_);
  // An empty file under an archive name is all the purge needs to see; this one was never queued.
  // It also pushes the link on to its second name, which the next line fills.
  this->Write(emptied, "");
  const std::string filling = this->Write(this->Ob().GetArchiveName(this->hub_), "PK hub");
  const std::string other = this->Write(this->Ob().GetArchiveName(this->far_), "PK far");
  const std::string plain = this->Write(this->world_.Path("fido/empty.zip"), "");
  EXPECT_TRUE(this->Ob().SendFile(this->hub_, plain, skPlain));
  ASSERT_NE(emptied, filling);

  this->Ob().PurgeSent();
  EXPECT_EQ(this->SizeOf(emptied), std::nullopt);
  EXPECT_EQ(this->SizeOf(filling), 6u);
  EXPECT_EQ(this->SizeOf(other), 6u);
  EXPECT_EQ(this->SizeOf(plain), 0u) << "not an archive";
  // The first name is given again although the second archive still holds data: its file is
  // missing once more, and it comes before the second.
  EXPECT_EQ(this->Ob().GetArchiveName(this->hub_), emptied) << "a purged name is free again";
  EXPECT_EQ(this->world_.Log().ErrorLines(), 0u);
}

// A busy file of any making (the mailer's, or one SetBusy made) is the
// mailer's mark too, which the toss and PACK keep out of: only for its link.
TYPED_TEST(OutboundContract, BusyMarksOnlyItsOwnLink) {
  // A link counts as marked as soon as the returned text is not empty.
  auto marked = [this](const tUser& link) { return !this->Ob().MailerMark(link, mlNow).empty(); };
  EXPECT_FALSE(this->Ob().IsBusy(this->hub_));
  EXPECT_FALSE(marked(this->hub_));
  this->Ob().SetBusy(this->hub_);
  // A kind without busy files must take the call and still answer no, so the expected value comes
  // from the world.
  EXPECT_EQ(this->Ob().IsBusy(this->hub_), TypeParam::kBusyFiles);
  EXPECT_EQ(marked(this->hub_), TypeParam::kBusyFiles);
  EXPECT_FALSE(this->Ob().IsBusy(this->point_));
  EXPECT_FALSE(this->Ob().IsBusy(this->far_));
  EXPECT_FALSE(this->Ob().IsBusy(this->fsx_));
  for (const tUser* other : {&this->point_, &this->far_, &this->fsx_}) {
    EXPECT_FALSE(marked(*other)) << other->Name;
  }
  // The link of the other domain is marked while the hub's mark is still set, and cleared before
  // it, so its mark is seen to come and go on its own.
  this->Ob().SetBusy(this->fsx_);
  EXPECT_EQ(this->Ob().IsBusy(this->fsx_), TypeParam::kBusyFiles);
  EXPECT_EQ(marked(this->fsx_), TypeParam::kBusyFiles);
  this->Ob().ClearBusy(this->fsx_);
  EXPECT_FALSE(this->Ob().IsBusy(this->fsx_));
  EXPECT_FALSE(marked(this->fsx_));
  this->Ob().ClearBusy(this->hub_);
  EXPECT_FALSE(this->Ob().IsBusy(this->hub_));
  EXPECT_FALSE(marked(this->hub_));
  EXPECT_EQ(this->world_.Log().ErrorLines(), 0u);
}

}  // namespace
}  // namespace kv
