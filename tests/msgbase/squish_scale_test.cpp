// Large Squish bases: a new message costs the same reading in an empty base
// and in one of 10,000 messages, also when another writer added messages in
// between; SCAN of 10,000 messages with 100 requests reads each header once.
#include "fakes/faulty_platform.h"
#include "filefix/filefix_world.h"
#include "squish_fixture.h"

namespace kv {
namespace {

// Counts the bytes that files opened through it read.
class tCountingPlatform : public tFaultyPlatform {
 public:
  explicit tCountingPlatform(tPlatform& inner) : tFaultyPlatform(inner) {}
  // The file is opened into a local pointer first, so on failure the caller's pointer stays as it
  // was. On success the wrapper takes ownership of the inner file.
  int16_t Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) override {
    std::unique_ptr<tFile> inner;
    const int16_t rc = tFaultyPlatform::Open(path, mode, inner);
    if (rc == 0) file = std::make_unique<tCountingFile>(std::move(inner), bytesRead_);
    return rc;
  }
  [[nodiscard]] uint64_t BytesRead() const { return bytesRead_; }

 private:
  // Every file adds to the one counter of its platform through a reference, so the platform must
  // outlive the files opened from it.
  class tCountingFile : public tFile {
   public:
    tCountingFile(std::unique_ptr<tFile> inner, uint64_t& count)
        : inner_(std::move(inner)), count_(count) {}
    int16_t Read(char* buf, size_t len, size_t& got) override {
      const int16_t rc = inner_->Read(buf, len, got);
      // What arrived is counted, not what was asked for, so a short read at the end of a file adds
      // only its real bytes.
      count_ += got;
      return rc;
    }
    int16_t Write(std::string_view data) override { return inner_->Write(data); }
    int16_t Seek(uint64_t pos) override { return inner_->Seek(pos); }
    int16_t SeekEnd() override { return inner_->SeekEnd(); }
    uint64_t Tell() const override { return inner_->Tell(); }
    int16_t Size(uint64_t& size) override { return inner_->Size(size); }
    int16_t Truncate() override { return inner_->Truncate(); }
    int16_t Lock(uint64_t offset, uint64_t length) override { return inner_->Lock(offset, length); }
    int16_t Unlock(uint64_t offset, uint64_t length) override {
      return inner_->Unlock(offset, length);
    }
    int16_t Sync() override { return inner_->Sync(); }
    int16_t Close() override { return inner_->Close(); }

   private:
    std::unique_ptr<tFile> inner_;
    uint64_t& count_;
  };
  uint64_t bytesRead_ = 0;
};

constexpr int kBig = 10000;

// One lock spans the whole run, and the object may write under its own lock. Indexes 50, 150, 250
// and so on go to FileFix, which makes 100 requests in 10,000 messages. A failed ASSERT leaves
// only this function, not the calling test.
void Fill(tMsgBase& base, int count) {
  ASSERT_TRUE(base.LockArea());
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(SquishArea::Write(base, i % 100 == 50 ? "FileFix" : "Sysop", "text"), 0);
  }
  ASSERT_TRUE(base.UnlockArea());
}

class SquishScale : public SquishArea {
 protected:
  // Bytes read by one new message through a counting host, after opening.
  uint64_t WriteCost(tCountingPlatform& counting, tMsgBase& base) {
    // The counter is never reset, so the cost is the difference around the one write.
    const uint64_t before = counting.BytesRead();
    EXPECT_EQ(Write(base, "A", "measured"), 0);
    return counting.BytesRead() - before;
  }
};

TEST_F(SquishScale, WriteReadsNoMoreInALargeBaseThanInAnEmptyOne) {
  Create();
  tCountingPlatform counting(fs_);
  // This object stays open for all four measurements, because the test is about how it catches up
  // with messages it did not write itself.
  auto base = Open(counting);
  const uint64_t empty = WriteCost(counting, *base);
  // The filling goes straight to fs_ and past the counting host, so its reads are in no
  // measurement.
  Fill(*Open(), kBig);
  const uint64_t afterOthers = WriteCost(counting, *base);  // sees 10,000 new messages once
  const uint64_t big = WriteCost(counting, *base);
  Fill(*Open(), 3);
  const uint64_t afterThree = WriteCost(counting, *base);
  RecordProperty("emptyBytes", static_cast<int>(empty));
  RecordProperty("bigBytes", static_cast<int>(big));
  // The 64 bytes are slack for small differences; a cost growing with the base would exceed them
  // by far at 10,000 messages.
  EXPECT_LE(big, empty + 64) << "empty " << empty;
  // Three foreign messages may add only their index records, 3 * 12 = 36 bytes, plus the slack.
  EXPECT_LE(afterThree, big + 3 * kSqIndexRecSize + 64) << "only the new index records";
  // The lower bound of 120,000 bytes shows that the counter sees index reads at all, so the small
  // values above mean something.
  EXPECT_GE(afterOthers, uint64_t{kBig} * kSqIndexRecSize) << "the new records were read";
  // Both fillings and the four measured writes.
  EXPECT_EQ(Open()->GetMessageCount(), kBig + 3 + 4);
}

TEST_F(SquishScale, ScanOfALargeAreaReadsEachHeaderOnce) {
  test::tFileFixWorld world;
  auto sections = test::FileFixSections();
  const std::string kNetmail = "NETMAIL=F/fido/netmail";
  std::string& general = sections.at("GENERAL");
  // Stops here if the sample configuration no longer has this line; replace would throw on npos.
  ASSERT_NE(general.find(kNetmail), std::string::npos);
  general.replace(general.find(kNetmail), kNetmail.size(), "NETMAIL=S/fido/sq/netmail");
  ASSERT_EQ(world.ReadConfig(sections), 0);
  tSquishMsgBase base(world.Platform());
  base.SetAreaPath("/fido/sq/netmail");
  ASSERT_EQ(base.CreateArea(0, 0), 0);
  ASSERT_EQ(base.OpenArea(), 0);
  ASSERT_TRUE(base.LockArea());
  for (int i = 0; i < kBig; ++i) {
    base.StartNewMessage();
    const bool request = i % 100 == 50;
    base.SetTo(request ? "FileFix" : "Sysop");
    base.SetFrom("Harry Hub");
    base.SetSubject("SECRET");
    base.SetOrig(ParseAddress("2:240/1"));
    base.SetDest(ParseAddress("2:240/500"));
    base.WriteLine(request ? "%QUERY" : "hello");
    ASSERT_EQ(base.WriteMessage(), 0);
  }
  ASSERT_TRUE(base.UnlockArea());
  // Closed before the measurement, so the reads counted below come from the scan alone.
  ASSERT_EQ(base.CloseArea(), 0);

  // Read calls are counted here, not bytes, and the counter runs on from the setup, hence the
  // difference.
  const uint32_t readsBefore = world.Faults().Calls(foRead);
  ASSERT_EQ(world.Scan(), 0);
  const uint32_t reads = world.Faults().Calls(foRead) - readsBefore;
  RecordProperty("reads", static_cast<int>(reads));
  // One read per header, and a bounded number per request and answer.
  EXPECT_GE(reads, uint32_t{kBig});
  // The limit is 10,000 + 4,000 = 14,000 reads, so a second pass over all headers would break it.
  EXPECT_LE(reads, uint32_t{kBig} + 100 * 40) << reads;

  ASSERT_EQ(base.OpenArea(), 0);
  int received = 0, answers = 0;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    // The first 10,000 numbers belong to the written messages, so a reply link above kBig can only
    // lead to a message added by the scan.
    if (base.GetTo() == "FileFix" && base.IsReceived() && base.GetNextReply() > kBig) ++received;
    if (base.GetMsgNumber() > kBig && base.GetReplyTo() > 0) ++answers;
  }
  EXPECT_EQ(received, 100);
  EXPECT_GE(answers, 100);
}

}  // namespace
}  // namespace kv
