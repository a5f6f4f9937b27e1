// Large Squish bases: a new message costs the same reading in an empty base
// and in one of 10,000 messages, also when another writer added messages in
// between; SCAN of 10,000 messages with 100 requests reads each header once.
#include "fakes/faulty_platform.h"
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

// An announcement opens the area, writes one message and closes it. In a
// base of 100,000 messages that reads the base header, the last frame's
// header and what the undo journal keeps, never the index, and the record
// goes at num_msg * 12.
TEST_F(SquishScale, OpenAndAppendToALargeBaseReadsNoIndex) {
  constexpr int kHuge = 100000;
  Create();
  Fill(*Open(), kHuge);
  tCountingPlatform counting(fs_);
  const uint64_t before = counting.BytesRead();
  {
    auto base = Open(counting);
    ASSERT_EQ(Write(*base, "Sysop", "announced\r"), 0);
    EXPECT_EQ(base->GetMsgNumber(), kHuge + 1);
    EXPECT_EQ(base->CloseArea(), 0);
  }
  const uint64_t read = counting.BytesRead() - before;
  RecordProperty("appendBytes", static_cast<int>(read));
  EXPECT_LE(read, 2048u) << "the index holds " << kHuge * kSqIndexRecSize << " bytes";
  const std::string sqi = File(".sqi");
  ASSERT_EQ(sqi.size(), (kHuge + 1) * kSqIndexRecSize);
  const size_t last = kHuge * kSqIndexRecSize;
  EXPECT_EQ(U32At(sqi, last), U32At(File(".sqd"), 108)) << "ofs: the last frame";
  EXPECT_EQ(U32At(sqi, last + 4), uint32_t{kHuge + 1}) << "umsgid";
  EXPECT_EQ(U32At(sqi, last + 8), SquishHash("Sysop"));
}

// A writer that never read the index leaves the same bytes as one that
// walked the base first: over free frames, a purge by max_msg, deletions and
// a damaged num_msg that promises more records than the index holds.
TEST_F(SquishScale, AppendWithoutTheIndexWritesWhatAWalkerWrites) {
  struct {
    const char* what;
    uint16_t maxMsgs;
    bool damagedCount;
  } cases[] = {{"free frames", 0, false}, {"purge", 12, false}, {"num_msg too high", 0, true}};
  for (const auto& c : cases) {
    tMemPlatform start;
    {
      tSquishMsgBase base(start);
      base.SetAreaPath(kPath);
      ASSERT_EQ(base.CreateArea(c.maxMsgs, 0), 0);
      ASSERT_EQ(base.OpenArea(), 0);
      for (int i = 0; i < 20; ++i) ASSERT_EQ(Write(base, "Sysop", std::string(30 + i, 'x')), 0);
      for (int id : {3, 8}) {  // two free frames that the new messages reuse
        base.SeekFirst(id);
        base.ReadHeader();
        ASSERT_EQ(base.KillMessage(), 0);
      }
    }
    if (c.damagedCount) {
      std::string sqd = start.ReadFile(std::string(kPath) + ".sqd").value_or("");
      PutU32At(sqd, 4, U32At(sqd, 4) + 5);
      ASSERT_TRUE(start.WriteFile(std::string(kPath) + ".sqd", sqd));
    }
    std::string files[2][2];
    for (int walk = 0; walk < 2; ++walk) {
      tMemPlatform fs;
      ASSERT_TRUE(fs.MakeDirs("C:\\SQ"));
      for (const char* ext : {".sqd", ".sqi", ".sql"}) {
        const std::string name = std::string(kPath) + ext;
        ASSERT_TRUE(fs.WriteFile(name, start.ReadFile(name).value_or("")));
      }
      auto base = Open(fs);
      if (walk == 1) (void)All(*base);
      for (int i = 0; i < 4; ++i) ASSERT_EQ(Write(*base, "A", std::string(20 + i, 'y')), 0);
      EXPECT_EQ(base->GetMsgNumber(), 24) << c.what;
      files[walk][0] = fs.ReadFile(std::string(kPath) + ".sqd").value_or("");
      files[walk][1] = fs.ReadFile(std::string(kPath) + ".sqi").value_or("");
    }
    EXPECT_EQ(files[0][0], files[1][0]) << c.what << ": .sqd";
    EXPECT_EQ(files[0][1], files[1][1]) << c.what << ": .sqi";
  }
}

// Between two appends of a writer, another object deletes a message and
// appends: the writer's next record goes after the other's, and the index
// read whole afterwards agrees with the frames.
TEST_F(SquishScale, WriterWithoutTheIndexFollowsAnotherWritersDeletion) {
  Create();
  auto other = Open();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Write(*other, "A", "before"), 0);
  auto writer = Open();
  ASSERT_EQ(Write(*writer, "A", "first"), 0);
  EXPECT_EQ(writer->GetMsgNumber(), 6);
  other->SeekFirst(2);
  other->ReadHeader();
  ASSERT_EQ(other->KillMessage(), 0);
  ASSERT_EQ(Write(*other, "A", "other"), 0);
  ASSERT_EQ(Write(*writer, "A", "second"), 0);
  EXPECT_EQ(writer->GetMsgNumber(), 8);
  writer->ReadHeader();
  writer->SetAttrs(maReceived, true);
  ASSERT_EQ(writer->UpdateHeader(), 0);
  std::vector<std::pair<int32_t, std::string>> got;
  for (const auto& [id, lines] : All(*Open())) got.emplace_back(id, lines.empty() ? "" : lines[0]);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{{1, "before"},
                                                               {3, "before"},
                                                               {4, "before"},
                                                               {5, "before"},
                                                               {6, "first"},
                                                               {7, "other"},
                                                               {8, "second"}}));
  EXPECT_EQ(U32At(File(".sqi"), 6 * 12 + 8), SquishHash("A") | 0x80000000u);
}

TEST_F(SquishScale, ScanOfALargeAreaReadsEachHeaderOnce) {
  test::tFileFixWorld world;
  ASSERT_EQ(world.ReadConfig(SquishNetmailSections("/fido/sq/netmail")), 0);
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
  ASSERT_EQ(base.CloseArea(), 0);

  const uint32_t readsBefore = world.Faults().Calls(foRead);
  ASSERT_EQ(world.Scan(), 0);
  const uint32_t reads = world.Faults().Calls(foRead) - readsBefore;
  RecordProperty("reads", static_cast<int>(reads));
  // One read per header, and a bounded number per request and answer.
  EXPECT_GE(reads, uint32_t{kBig});
  EXPECT_LE(reads, uint32_t{kBig} + 100 * 40) << reads;

  ASSERT_EQ(base.OpenArea(), 0);
  int received = 0, answers = 0;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    if (base.GetTo() == "FileFix" && base.GetAttrs(maReceived) != 0 && base.GetNextReply() > kBig) {
      ++received;
    }
    if (base.GetMsgNumber() > kBig && base.GetReplyTo() > 0) ++answers;
  }
  EXPECT_EQ(received, 100);
  EXPECT_GE(answers, 100);
}

}  // namespace
}  // namespace kv
