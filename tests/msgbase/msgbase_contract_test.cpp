// The tMsgBase contract: what SCAN, FileFix and the announcements rely on,
// run over every format in every world and checked against the written
// model through the interface only. Format bytes are the formats' own tests.
#include "fakes/faulty_platform.h"
#include "msgbase_worlds.h"
#include "util/files.h"

namespace kv {
namespace {

// Puts one set of tests through each format by way of tMsgBase. Request builds a model message,
// WriteModel stores it, and a separately opened object reads it back with ReadModel, so the
// comparison through Describe sees what was stored and not what the writer remembers. Differences
// between formats come in through TypeParam: which attributes are kept and whether opening makes a
// missing area. Reading follows a fixed order: seek, check SeekFound, then read the header and the
// text.
TYPED_TEST_SUITE(MsgBaseContract, tMsgWorlds, tMsgWorldNames);

// A FileFix request from a point to this system: every field set, names and
// subject as long as every format keeps them.
tModelMsg Request(std::string body = "%LIST") {
  tModelMsg m;
  tMsgHeader& h = m.Header;
  h.From = "Joe Link of the far away point sy";  // 34 characters
  h.To = "FileFix";
  h.Subject = "SECRET";
  h.Orig = ParseAddress("2:241/7.3");
  h.Dest = ParseAddress("2:240/1");
  h.Date = "12-31-99";
  h.Time = "23:59";
  h.Attrs = maPrivate | maLocal;
  m.MsgId = "\x01MSGID: 2:241/7.3 0000abcd";
  m.Lines = {std::move(body), "", "--- Link's tosser"};
  return m;
}

// Collects the numbers by seeking alone, without reading headers. An empty area gives an empty
// list because SeekFound is false right after SeekFirst.
std::vector<int32_t> Visit(tMsgBase& base) {
  std::vector<int32_t> seen;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) seen.push_back(base.GetMsgNumber());
  return seen;
}

TYPED_TEST(MsgBaseContract, AreaIsCreatedOpenedAndStartsEmpty) {
  auto base = this->Make(this->P());
  EXPECT_EQ(base->FormatCode(), TypeParam::tFormat::kCode);
  EXPECT_EQ(MakeMsgBase(this->P(), TypeParam::tFormat::kLetter)->FormatCode(),
            TypeParam::tFormat::kCode);
  EXPECT_FALSE(base->AreaExists());
  if constexpr (OpenCreatesArea<typename TypeParam::tFormat>()) {
    ASSERT_EQ(base->OpenArea(), 0) << "a missing area is made by opening it";
    EXPECT_EQ(base->CloseArea(), 0);
  } else {
    EXPECT_NE(base->OpenArea(), 0) << "a missing area cannot be used";
    EXPECT_EQ(base->CreateArea(0, 0), 0);
  }
  EXPECT_TRUE(base->AreaExists());
  // What a check that must not create the area learns without opening it.
  EXPECT_EQ(base->CreateOnOpen() == tMsgBase::coFilesAndDirs,
            OpenCreatesArea<typename TypeParam::tFormat>());
  EXPECT_TRUE(DirectoryExists(this->P(), base->FilesDir())) << base->FilesDir();
  ASSERT_EQ(base->OpenArea(), 0);
  EXPECT_EQ(Visit(*base), std::vector<int32_t>{});
  EXPECT_EQ(base->GetHighestNumber(), 0);
  EXPECT_EQ(base->GetMessageCount(), 0);
  EXPECT_EQ(base->CloseArea(), 0);
}

TYPED_TEST(MsgBaseContract, MessageWithEveryFieldReadsBackAsWritten) {
  const tModelMsg written = Request();
  std::unique_ptr<tMsgBase> writer = this->Open();
  ASSERT_EQ(WriteModel(*writer, written), 0);
  const int32_t number = writer->GetMsgNumber();
  EXPECT_GT(number, 0);
  EXPECT_EQ(writer->CloseArea(), 0);

  std::unique_ptr<tMsgBase> reader = this->Open();
  reader->SeekFirst(1);
  ASSERT_TRUE(reader->SeekFound());
  EXPECT_EQ(reader->GetMsgNumber(), number);
  EXPECT_EQ(Describe(ReadModel(*reader, TypeParam::tFormat::kKeptAttrs)), Describe(written));
  tModelMsg reply = Request("answer");
  reply.Header.ReplyTo = number;
  ASSERT_EQ(WriteModel(*reader, reply), 0);
  EXPECT_EQ(Describe(ReadModel(*reader, TypeParam::tFormat::kKeptAttrs)), Describe(reply));
}

// The kludges a caller writes (FileFix answers and announcements write
// MSGID, REPLY, PID and TZUTC) read back in their order, before the text,
// wherever the format keeps them.
TYPED_TEST(MsgBaseContract, KludgesReadBackInTheirOrderBeforeTheText) {
  tModelMsg written = Request("%QUERY");
  written.Kludges = {"\x01REPLY: 2:240/1 12345678", "\x01PID: Kelvane 1.0", "\x01TZUTC: 0100"};
  std::unique_ptr<tMsgBase> writer = this->Open();
  ASSERT_EQ(WriteModel(*writer, written), 0);
  std::unique_ptr<tMsgBase> reader = this->Open();
  reader->SeekFirst(writer->GetMsgNumber());
  ASSERT_TRUE(reader->SeekFound());
  EXPECT_EQ(Describe(ReadModel(*reader, TypeParam::tFormat::kKeptAttrs)), Describe(written));
  reader->RewindText();
  std::vector<std::string> leading;
  std::string line = reader->ReadLine();
  for (; line.starts_with('\x01'); line = reader->ReadLine()) {
    if (!IsAddressingLine(line)) leading.push_back(line);
  }
  EXPECT_EQ(leading, (std::vector<std::string>{written.MsgId, written.Kludges[0],
                                               written.Kludges[1], written.Kludges[2]}));
  EXPECT_EQ(line, "%QUERY") << "the text follows its kludges";
}

// Each attribute alone: it reads back in the header, no other attribute
// comes on, and UpdateHeader clears it again.
TYPED_TEST(MsgBaseContract, EachAttributeIsKeptAlone) {
  const tMsgAttr attrs[] = {maPrivate,      maCrash,          maReceived,  maSent,
                            maFileAttached, maKillSent,       maLocal,     maHold,
                            maFileRequest,  maReceiptRequest, maIsReceipt, maAuditRequest};
  const tMsgAttrs kept = TypeParam::tFormat::kKeptAttrs;
  std::unique_ptr<tMsgBase> writer = this->Open();
  for (const tMsgAttr attr : attrs) {
    if ((kept & attr) == 0) continue;
    tMsgHeader header;
    header.Attrs = attr;
    ASSERT_EQ(writer->WriteMessage(header, ""), 0) << attr;
    std::unique_ptr<tMsgBase> reader = this->Open();
    reader->SeekFirst(writer->GetMsgNumber());
    tMsgHeader read = reader->ReadHeader();
    EXPECT_EQ(read.Attrs & kept, attr) << attr;
    read.Attrs &= ~attr;
    EXPECT_EQ(reader->UpdateHeader(read), 0) << attr;
    EXPECT_EQ(reader->ReadHeader().Attrs & kept, 0u) << attr << " cleared";
  }
}

TYPED_TEST(MsgBaseContract, NumbersAscendAndKilledMessagesLeaveTheScan) {
  std::unique_ptr<tMsgBase> a = this->Open();
  std::unique_ptr<tMsgBase> b = this->Open();  // SCAN writes beside its reader
  std::vector<int32_t> numbers;
  for (tMsgBase* base : {a.get(), b.get(), a.get()}) {
    ASSERT_EQ(WriteModel(*base, Request()), 0);
    numbers.push_back(base->GetMsgNumber());
  }
  EXPECT_LT(numbers[0], numbers[1]);
  EXPECT_LT(numbers[1], numbers[2]);

  auto base = this->Open();
  EXPECT_EQ(Visit(*base), numbers);
  EXPECT_EQ(base->GetHighestNumber(), numbers[2]);
  EXPECT_EQ(base->GetMessageCount(), 3);
  base->SeekFirst(numbers[2]);
  base->SeekPrior();
  EXPECT_EQ(base->GetMsgNumber(), numbers[1]);
  base->SeekFirst(numbers[0] + 1);
  EXPECT_EQ(base->GetMsgNumber(), numbers[1]);

  base->ReadHeader();
  EXPECT_EQ(base->KillMessage(), 0);
  EXPECT_EQ(Visit(*base), (std::vector<int32_t>{numbers[0], numbers[2]}));
  EXPECT_EQ(base->GetMessageCount(), 2);
  ASSERT_EQ(WriteModel(*base, Request()), 0);
  EXPECT_GT(base->GetMsgNumber(), numbers[2]) << "numbers are not reused below the highest";
  const std::vector<int32_t> left = {numbers[0], numbers[2], base->GetMsgNumber()};
  EXPECT_EQ(Visit(*this->Open()), left);
}

// SCAN's walk with its two objects: new requests are marked received and
// answered, the answer linked both ways; a second walk finds nothing new.
TYPED_TEST(MsgBaseContract, ScanFindsNewRequestsMarksThemAndLinksReplies) {
  std::unique_ptr<tMsgBase> writer = this->Open();
  tModelMsg done = Request("%QUERY");
  done.Header.Attrs |= maReceived;
  for (const tModelMsg& m : {Request("%LIST"), done, Request("+AREA")}) {
    ASSERT_EQ(WriteModel(*writer, m), 0);
  }
  const tAddress us = ParseAddress("2:240/1");
  auto walk = [&](std::vector<std::string>& handled) {
    std::unique_ptr<tMsgBase> requests = this->Open();
    std::unique_ptr<tMsgBase> responses = this->Open();
    requests->SetDefaultZone(0);
    responses->SetDefaultZone(0);
    for (requests->SeekFirst(1); requests->SeekFound(); requests->SeekNext()) {
      tMsgHeader header = requests->ReadHeader();
      if (!AddressMatches(header.Dest, us) || (header.Attrs & maReceived) != 0) continue;
      requests->RewindText();
      header.Attrs |= maReceived;
      EXPECT_EQ(requests->UpdateHeader(header), 0);
      tModelMsg got = ReadModel(*requests, 0);
      handled.push_back(got.Lines.front());
      tModelMsg answer = Request("answer");
      answer.Header.Dest = header.Orig;
      answer.Header.Orig = us;
      answer.Header.ReplyTo = requests->GetMsgNumber();
      ASSERT_EQ(WriteModel(*responses, answer), 0);
      header = requests->ReadHeader();
      requests->RewindText();
      EXPECT_EQ(requests->AddReply(responses->GetMsgNumber()), 0);
      EXPECT_EQ(requests->UpdateHeader(header), 0);
    }
    EXPECT_EQ(requests->CloseArea(), 0);
    EXPECT_EQ(responses->CloseArea(), 0);
  };
  std::vector<std::string> first, second;
  walk(first);
  EXPECT_EQ(first, (std::vector<std::string>{"%LIST", "+AREA"}));
  walk(second);
  EXPECT_EQ(second, std::vector<std::string>{}) << "answers go to the link, requests are marked";

  std::unique_ptr<tMsgBase> check = this->Open();
  std::vector<int32_t> all = Visit(*check);
  ASSERT_EQ(all.size(), 5u);
  check->SeekFirst(all[0]);
  const tMsgHeader request = check->ReadHeader();
  EXPECT_NE(request.Attrs & maReceived, 0u);
  EXPECT_EQ(request.NextReply, all[3]);
  check->SeekFirst(all[3]);
  const tMsgHeader answer = check->ReadHeader();
  EXPECT_EQ(answer.ReplyTo, all[0]);
  EXPECT_EQ(answer.Attrs & maReceived, 0u);
}

TYPED_TEST(MsgBaseContract, MarkReadAndLastRead) {
  auto base = this->Open();
  ASSERT_EQ(WriteModel(*base, Request()), 0);
  const int32_t number = base->GetMsgNumber();
  base->SeekFirst(number);
  tMsgHeader header = base->ReadHeader();
  EXPECT_EQ(header.Attrs & maRead, 0u);
  header.Attrs |= maRead;
  EXPECT_EQ(base->UpdateHeader(header), 0);
  auto other = this->Open();
  other->SeekFirst(number);
  EXPECT_NE(other->ReadHeader().Attrs & maRead, 0u);

  EXPECT_EQ(base->GetLastRead(), 0);
  EXPECT_EQ(base->SetLastRead(number), 0);
  EXPECT_EQ(base->GetLastRead(), number);
  EXPECT_EQ(other->GetLastRead(), number);
}

// One rule for the lock: locks of one object nest, the first takes the lock
// and reads the base again (what another writer stored meanwhile is seen),
// the last unlock lets it go, an unlock without a lock is refused. A format
// without a lock refuses both.
TYPED_TEST(MsgBaseContract, LocksNestAndTheFirstReadsTheBaseAgain) {
  std::unique_ptr<tMsgBase> a = this->Open();
  std::unique_ptr<tMsgBase> b = this->Open();
  EXPECT_FALSE(a->UnlockArea()) << "no lock to let go";
  if constexpr (!HasLock<typename TypeParam::tFormat>()) {
    EXPECT_FALSE(a->LockArea());
    EXPECT_FALSE(a->UnlockArea());
    return;
  }
  ASSERT_EQ(WriteModel(*b, Request()), 0);
  const int32_t theirs = b->GetMsgNumber();
  ASSERT_TRUE(a->LockArea());
  EXPECT_EQ(a->GetHighestNumber(), theirs) << "the lock reads the base again";
  EXPECT_TRUE(a->LockArea()) << "a second lock of the same object nests";
  ASSERT_EQ(WriteModel(*a, Request()), 0) << "a write under the caller's lock";
  EXPECT_TRUE(a->UnlockArea());
  EXPECT_TRUE(a->UnlockArea()) << "the last unlock lets go";
  EXPECT_FALSE(a->UnlockArea());
  ASSERT_EQ(WriteModel(*b, Request()), 0) << "another writer after the lock went";
  EXPECT_EQ(Visit(*this->Open()).size(), 3u);
}

// A write that fails is seen by the caller, and nothing half-written stays.
TYPED_TEST(MsgBaseContract, FailedWritesAreSeenByTheCaller) {
  tFaultyPlatform faulty(this->P());
  auto base = this->Open(faulty);
  const tModelMsg request = Request();
  tModelMsg longText = Request();
  longText.Lines.assign(100, std::string(70, 'x'));  // beyond any one buffer
  struct {
    const char* what;
    const tModelMsg& msg;
    tFaultOp op;
    uint32_t times;  // 0: every call
  } cases[] = {
      {"every write", request, foWrite, 0},
      {"the first write of a long text", longText, foWrite, 1},
      {"closing", request, foClose, 0},
  };
  for (const auto& c : cases) {
    faulty.FailOn(c.op, kErrDiskWrite, 1, c.times);
    EXPECT_NE(WriteModel(*base, c.msg), 0) << c.what;
    faulty.ClearFaults();
    EXPECT_EQ(this->Open()->GetMessageCount(), 0) << c.what;
  }

  ASSERT_EQ(WriteModel(*base, request), 0);
  base->SeekFirst(1);
  tMsgHeader header = base->ReadHeader();
  faulty.FailAlways(foWrite, kErrDiskWrite);
  header.Attrs |= maReceived;
  EXPECT_NE(base->UpdateHeader(header), 0) << "a change that is not stored";
  EXPECT_NE(base->SetLastRead(7), 0);
  faulty.ClearFaults();
  faulty.FailAlways(foRemove, kErrAccessDenied);  // formats that delete a file
  faulty.FailAlways(foWrite, kErrDiskWrite);      // formats that mark the message
  EXPECT_NE(base->KillMessage(), 0);
  faulty.ClearFaults();
  EXPECT_EQ(Visit(*base).size(), 1u) << "a kill that failed keeps the message";
  EXPECT_EQ(this->Open()->GetMessageCount(), 1);
}

}  // namespace
}  // namespace kv
