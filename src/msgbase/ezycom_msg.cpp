#include "msgbase/ezycom_msg.h"

#include <algorithm>
#include <limits>

#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "platform/dos_path.h"
#include "util/le.h"

namespace kv {

namespace {

using namespace ezy;

// The three attribute bytes as one word: message, network, extra.
constexpr tAttrBit kAttrBits[] = {
    {maDeleted, kMsgDeleted},
    {maPrivate, kMsgPrivate},
    {maReceived, kMsgReceived},
    {maLocal, kMsgLocal},
    {maKillSent, uint32_t{kNetKillSent} << 8},
    {maSent, uint32_t{kNetSent} << 8},
    {maFileAttached, uint32_t{kNetFileAttached} << 8},
    {maCrash, uint32_t{kNetCrash} << 8},
    {maFileRequest, uint32_t{kNetFileRequest} << 8},
    {maReceiptRequest, uint32_t{kNetReceiptRequest} << 8},
    {maIsReceipt, uint32_t{kNetIsReceipt} << 8},
    {maRead, uint32_t{kExtraRead} << 16},
};

// Far beyond any data of the files, so that the locks keep no other program
// from reading where locks are enforced.
constexpr uint32_t kLockOffset = 0x7FFFFFF0u;

uint32_t AttrWord(const tHeader& hdr) {
  return hdr.MsgAttr | (uint32_t{hdr.NetAttr} << 8) | (uint32_t{hdr.ExtraAttr} << 16);
}

void SetAttrWord(tHeader& hdr, uint32_t word) {
  hdr.MsgAttr = static_cast<uint8_t>(word);
  hdr.NetAttr = static_cast<uint8_t>(word >> 8);
  hdr.ExtraAttr = static_cast<uint8_t>(word >> 16);
}

tAddr ToAddr(const tAddress& a) { return {a.Zone, a.Net, a.Node, a.Point}; }

tAddress FromAddr(const tAddr& a) {
  tAddress out;
  out.Zone = a.Zone;
  out.Net = a.Net;
  out.Node = a.Node;
  out.Point = a.Point;
  return out;
}

// The 16-bit word at offset; 0 where the file ends before it.
uint16_t ReadWordAt(tFile& file, uint32_t offset) {
  char buf[2] = {0, 0};
  size_t got = 0;
  if (file.Seek(offset) != 0 || ReadRetried(file, buf, 2, got) != 0 || got < 2) return 0;
  return tLeReader(std::string_view(buf, 2)).GetU16();
}

}  // namespace

void tEzycomMsgBase::SetAreaPath(std::string_view path) {
  const std::string_view digits = path.substr(0, 4);
  uint32_t number = 0;
  bool isNumber = !digits.empty();
  for (char c : digits) {
    if (c < '0' || c > '9') isNumber = false;
    if (isNumber) number = number * 10 + static_cast<uint32_t>(c - '0');
  }
  area_ = isNumber ? static_cast<uint16_t>(number) : 0;
  root_ = AddBackslash(path.size() > 4 ? path.substr(4, kRootMax) : std::string_view{});
  areaDir_ = AddBackslash(root_ + AreaDirName(area_));
}

void tEzycomMsgBase::CloseFiles() {
  if (hdrFile_) (void)hdrFile_->Close();
  if (textRead_) (void)textRead_->Close();
  hdrFile_.reset();
  textRead_.reset();
}

// Area 0 and areas beyond the root files' places have no count and no
// export flag there.
int16_t tEzycomMsgBase::PathError() const {
  if (area_ == 0) return kEzErrAreaNumber;
  return area_ > kAreasMax ? kEzErrAreaRange : int16_t{0};
}

int16_t tEzycomMsgBase::OpenArea() {
  lastError_ = 0;
  if (hdrFile_) return 0;
  if (int16_t rc = PathError(); rc != 0) return lastError_ = rc;
  if (!PathExists(platform_, HeaderName())) (void)CreateFiles();
  int16_t rc = OpenRetried(platform_, HeaderName(), omReadWrite, hdrFile_);
  if (rc == 0) rc = OpenRetried(platform_, TextName(), omRead, textRead_);
  if (rc != 0) CloseFiles();
  cur_ = 0;
  found_ = false;
  loaded_ = 0;
  return lastError_ = rc;
}

int16_t tEzycomMsgBase::CloseArea() {
  CloseFiles();
  return 0;
}

bool tEzycomMsgBase::AreaExists() { return PathExists(platform_, HeaderName()); }

int16_t tEzycomMsgBase::CreateArea(uint16_t, uint16_t) {
  if (int16_t rc = PathError(); rc != 0) return lastError_ = rc;
  (void)MakePath(platform_, areaDir_);
  return lastError_ = CreateFiles();
}

// An existing header file is refused rather than emptied, which would lose
// every message of the area; an existing text file is kept for the same
// reason (new texts go after it).
int16_t tEzycomMsgBase::CreateFiles() {
  std::unique_ptr<tFile> file;
  int16_t rc = platform_.Open(HeaderName(), omCreateNew, file);
  if (rc == 0) rc = file->Close();
  if (rc == 0) {
    file.reset();
    rc = platform_.Open(TextName(), omOpenOrCreate, file);
    if (rc == 0) rc = file->Close();
  }
  CreateRootFiles();
  return rc;
}

void tEzycomMsgBase::CreateRootFiles() {
  const struct {
    const char* name;
    uint32_t size;
  } files[] = {
      {"MsgFast.Bbs", 0}, {"MsgExprt.Bbs", kExportFileSize}, {"MsgCount.Bbs", kCountFileSize}};
  for (const auto& f : files) {
    const std::string name = RootName(f.name);
    if (PathExists(platform_, name)) continue;
    (void)WriteBlockAt(platform_, name, std::string(f.size, '\0'), 0);
  }
}

// --- Records.

int32_t tEzycomMsgBase::Records() {
  uint64_t size = 0;
  if (!hdrFile_ || hdrFile_->Size(size) != 0) return 0;
  return static_cast<int32_t>(
      std::min<uint64_t>(size / kHeaderSize, std::numeric_limits<int32_t>::max()));
}

int16_t tEzycomMsgBase::ReadRecord(int32_t number, tHeader& hdr) {
  if (!hdrFile_ || number < 1) return kEzErrNoMessage;
  char buf[kHeaderSize];
  size_t got = 0;
  if (int16_t rc = hdrFile_->Seek(uint64_t(number - 1) * kHeaderSize); rc != 0) return rc;
  if (int16_t rc = ReadRetried(*hdrFile_, buf, kHeaderSize, got); rc != 0) return rc;
  if (!DecodeHeader(std::string_view(buf, got), hdr)) return kEzErrNoMessage;
  return 0;
}

bool tEzycomMsgBase::IsLive(int32_t number) {
  tHeader hdr;
  return ReadRecord(number, hdr) == 0 && (hdr.MsgAttr & kMsgDeleted) == 0;
}

int32_t tEzycomMsgBase::GetHighestNumber() {
  const std::optional<tFileInfo> info = platform_.Stat(HeaderName());
  if (!info || info->IsDir) return 0;
  return static_cast<int32_t>(
      std::min<uint64_t>(info->Size / kHeaderSize, std::numeric_limits<int32_t>::max()));
}

int32_t tEzycomMsgBase::GetMessageCount() {
  const int32_t records = Records();
  if (records == 0 || hdrFile_->Seek(0) != 0) return 0;
  constexpr size_t kChunk = 256;  // records per read
  std::string buf(kChunk * kHeaderSize, '\0');
  int32_t live = 0;
  for (int32_t done = 0; done < records;) {
    const size_t want = std::min<size_t>(kChunk, size_t(records - done));
    size_t got = 0;
    if (ReadRetried(*hdrFile_, buf.data(), want * kHeaderSize, got) != 0 || got == 0) break;
    for (size_t i = 0; i + kHeaderSize <= got; i += kHeaderSize) {
      if ((static_cast<uint8_t>(buf[i + 30]) & kMsgDeleted) == 0) ++live;
    }
    done += static_cast<int32_t>(got / kHeaderSize);
    if (got < want * kHeaderSize) break;
  }
  return live;
}

// --- Seeking. Deleted messages keep their records but are passed over.

void tEzycomMsgBase::SeekFirst(int32_t n) {
  cur_ = std::max(n, 1) - 1;
  SeekNext();
}

void tEzycomMsgBase::SeekNext() {
  const int32_t records = Records();
  // 64 bits: a header file of the largest record count ends the loop too.
  for (int64_t n = int64_t{std::max(cur_, 0)} + 1; n <= records; ++n) {
    if (IsLive(static_cast<int32_t>(n))) {
      cur_ = static_cast<int32_t>(n);
      found_ = true;
      return;
    }
  }
  found_ = false;
}

void tEzycomMsgBase::SeekPrior() {
  for (int32_t n = std::min(cur_, Records() + 1) - 1; n >= 1; --n) {
    if (IsLive(n)) {
      cur_ = n;
      found_ = true;
      return;
    }
  }
  cur_ = 0;
  found_ = false;
}

// --- Reading.

void tEzycomMsgBase::LoadFields() {
  if (cur_ < 1 || cur_ > Records()) return;
  tHeader hdr;
  if (ReadRecord(cur_, hdr) != 0) return;
  hdr_ = hdr;
  loaded_ = cur_;
  readText_.clear();
  readPos_ = 0;
  lineOpen_ = false;
  endOfText_ = false;
}

// A text that lies outside the text file, or is damaged, reads as empty.
void tEzycomMsgBase::RewindText() {
  readText_.clear();
  readPos_ = 0;
  endOfText_ = false;
  lineOpen_ = false;
  uint64_t size = 0;
  if (!textRead_ || textRead_->Size(size) != 0) return;
  if (hdr_.TextStart < 0 || hdr_.TextLength <= 0 || uint64_t(hdr_.TextStart) >= size) return;
  const size_t want = static_cast<size_t>(
      std::min<uint64_t>({uint64_t(hdr_.TextLength), kTextRead, size - uint64_t(hdr_.TextStart)}));
  readText_.assign(want, '\0');
  size_t got = 0;
  if (textRead_->Seek(uint64_t(hdr_.TextStart)) != 0 ||
      ReadRetried(*textRead_, readText_.data(), want, got) != 0) {
    got = 0;
  }
  readText_.resize(got);
}

char tEzycomMsgBase::ReadChar() {
  if (readPos_ < readText_.size() && readText_[readPos_] != '\0') return readText_[readPos_++];
  endOfText_ = true;
  return 0;
}

void tEzycomMsgBase::SetTextPos(int32_t position) {
  readPos_ = std::min<size_t>(static_cast<size_t>(std::max(position, 0)), readText_.size());
}

std::string tEzycomMsgBase::GetDate() const { return PackedToDateText(hdr_.Written); }
std::string tEzycomMsgBase::GetTime() const { return PackedToTimeText(hdr_.Written).substr(0, 5); }
tAddress tEzycomMsgBase::GetOrig() const { return FromAddr(hdr_.Orig); }
tAddress tEzycomMsgBase::GetDest() const { return FromAddr(hdr_.Dest); }

// --- The header of the new or current message.

int16_t tEzycomMsgBase::SetDest(const tAddress& addr) {
  hdr_.Dest = ToAddr(addr);
  return 0;
}
int16_t tEzycomMsgBase::SetOrig(const tAddress& addr) {
  hdr_.Orig = ToAddr(addr);
  return 0;
}
int16_t tEzycomMsgBase::SetFrom(std::string_view name) {
  hdr_.From = std::string(name.substr(0, kNameMax));
  return 0;
}
int16_t tEzycomMsgBase::SetTo(std::string_view name) {
  hdr_.To = std::string(name.substr(0, kNameMax));
  return 0;
}
int16_t tEzycomMsgBase::SetSubject(std::string_view subject) {
  hdr_.Subject = std::string(subject.substr(0, kSubjectMax));
  return 0;
}
int16_t tEzycomMsgBase::SetCost(uint16_t cost) {
  hdr_.Cost = cost;
  return 0;
}
int16_t tEzycomMsgBase::SetReplyTo(int32_t number) {
  hdr_.ReplyTo = static_cast<uint16_t>(number);
  return 0;
}
int16_t tEzycomMsgBase::SetNextReply(int32_t number) {
  hdr_.NextReply = static_cast<uint16_t>(number);
  return 0;
}
int16_t tEzycomMsgBase::SetDate(std::string_view date) {
  date_ = std::string(date.substr(0, 8));
  return 0;
}
int16_t tEzycomMsgBase::SetTime(std::string_view time) {
  time_ = std::string(time.substr(0, 5));
  return 0;
}

// Export pending has a bit of its own per area kind; a local area keeps none.
uint8_t tEzycomMsgBase::PendingBit() const {
  switch (AreaKind()) {
    case akEchomail:
      return kMsgEchoPending;
    case akNetmail:
      return kMsgNetPending;
    default:
      return 0;
  }
}

tMsgAttrs tEzycomMsgBase::GetAttrs(tMsgAttrs which) {
  tMsgAttrs attrs = AttrsOfWord(kAttrBits, AttrWord(hdr_));
  if ((hdr_.MsgAttr & PendingBit()) != 0) attrs |= maExportPending;
  return attrs & which;
}

int16_t tEzycomMsgBase::SetAttrs(tMsgAttrs which, bool on) {
  SetAttrWord(hdr_, WordWithAttrs(kAttrBits, AttrWord(hdr_), which, on));
  if ((which & maExportPending) != 0) {
    const uint8_t bit = PendingBit();
    hdr_.MsgAttr = on ? (hdr_.MsgAttr | bit) : (hdr_.MsgAttr & ~bit);
  }
  return 0;
}

int16_t tEzycomMsgBase::UpdateHeader() {
  // Only the header read from (or written as) the current record goes back
  // there, never a new message's or another record's.
  if (loaded_ == 0 || loaded_ != cur_ || cur_ > Records()) return kEzErrNoMessage;
  std::string bytes;
  EncodeHeader(hdr_, bytes);
  int16_t rc = hdrFile_->Seek(uint64_t(cur_ - 1) * kHeaderSize);
  if (rc == 0) rc = WriteRetried(*hdrFile_, bytes);
  return rc;
}

int16_t tEzycomMsgBase::KillMessage() {
  const uint8_t before = hdr_.MsgAttr;
  hdr_.MsgAttr |= kMsgDeleted;
  const int16_t rc = UpdateHeader();
  if (rc != 0) hdr_.MsgAttr = before;
  return rc;
}

// --- Writing.

// A new message in an echomail or netmail area waits for the mail tosser to
// export it, as new messages of the other formats do; without the bit an
// announcement or a FileFix answer would never leave the system.
void tEzycomMsgBase::StartNewMessage() {
  hdr_ = tHeader{};
  hdr_.MsgAttr = PendingBit();
  loaded_ = 0;
  newText_.clear();
  lastCr_ = false;
}

int16_t tEzycomMsgBase::WriteChar(char c) {
  if (newText_.size() >= kTextWrite) return 0;
  if (c != '\n') lastCr_ = (c == kCr);
  newText_.push_back(c);
  return 0;
}

// The text goes after the end of the text file, which is closed before the
// header refers to it: a failed write leaves no message, only unused bytes.
int16_t tEzycomMsgBase::AppendText(uint32_t& start) {
  std::unique_ptr<tFile> out;
  if (OpenRetried(platform_, TextName(), omReadWrite, out) != 0) return kErrAccessDenied;
  uint64_t size = 0;
  int16_t rc = out->Size(size);
  if (rc == 0 && size + newText_.size() > uint64_t(std::numeric_limits<int32_t>::max()))
    rc = kErrDiskWrite;
  if (rc == 0) rc = out->Seek(size);
  if (rc == 0) rc = WriteRetried(*out, newText_);
  if (rc != 0 && out->Seek(size) == 0) (void)out->Truncate();
  const int16_t closeRc = out->Close();
  if (rc == 0) rc = closeRc;
  start = static_cast<uint32_t>(size);
  return rc;
}

// A torn record at the end (a writer that died halfway) is written over, so
// that the new record lies on a record boundary like every other.
int16_t tEzycomMsgBase::AppendHeader() {
  const int32_t records = Records();
  std::string bytes;
  EncodeHeader(hdr_, bytes);
  const uint64_t at = uint64_t(records) * kHeaderSize;
  int16_t rc = hdrFile_->Seek(at);
  if (rc == 0) rc = WriteRetried(*hdrFile_, bytes);
  if (rc != 0) {
    if (hdrFile_->Seek(at) == 0) (void)hdrFile_->Truncate();
    return rc;
  }
  cur_ = records + 1;
  found_ = true;
  loaded_ = cur_;
  return 0;
}

int16_t tEzycomMsgBase::WriteMessage() {
  if (!hdrFile_) return lastError_ = kErrFileNotOpen;
  if (!lastCr_) (void)WriteChar(kCr);
  (void)WriteChar('\0');
  hdr_.Written = PackDosDateTime(MsgDateTime(date_, time_));
  hdr_.Received = hdr_.Written;

  tRegionLock lock(platform_, *hdrFile_, kLockOffset, 1);
  if (!lock.Held()) return lastError_ = kErrAccessDenied;
  uint32_t start = 0;
  int16_t rc = AppendText(start);
  if (rc != 0) return lastError_ = rc;
  hdr_.TextStart = static_cast<int32_t>(start);
  hdr_.TextLength = static_cast<int32_t>(newText_.size());
  if (rc = AppendHeader(); rc != 0) return lastError_ = rc;
  UpdateRootFiles();
  return lastError_ = 0;
}

// Bookkeeping for other programs: a failure here does not fail the message.
void tEzycomMsgBase::UpdateRootFiles() {
  std::unique_ptr<tFile> count;
  if (OpenRetried(platform_, RootName("MsgCount.Bbs"), omReadWrite, count) != 0) count.reset();
  // Without MsgCount.Bbs there is nothing to lock on; the other files are
  // still kept up to date.
  std::unique_ptr<tRegionLock> lock;
  if (count) {
    lock = std::make_unique<tRegionLock>(platform_, *count, kLockOffset, 1);
    if (!lock->Held()) return;
  }
  if (GetAttrs(maReceived) == 0) {
    std::unique_ptr<tFile> fast;
    uint64_t size = 0;
    if (OpenRetried(platform_, RootName("MsgFast.Bbs"), omReadWrite, fast) == 0 &&
        fast->Size(size) == 0 && fast->Seek(size / kFastRecSize * kFastRecSize) == 0) {
      std::string rec;
      EncodeFastRec(NameCrc(hdr_.To), area_, static_cast<uint16_t>(cur_), rec);
      (void)WriteRetried(*fast, rec);
    }
    if (fast) (void)fast->Close();
  }
  if (GetAttrs(maExportPending) != 0) {
    (void)WriteBlockAt(platform_, RootName("MsgExprt.Bbs"), std::string(1, '\1'), area_ - 1u);
  }
  if (count) {
    const uint32_t at = (area_ - 1u) * 2;
    const uint16_t n = ReadWordAt(*count, at);
    // A full count stays full rather than wrap to 0.
    std::string word;
    PutU16(word, n == 0xFFFF ? n : static_cast<uint16_t>(n + 1));
    if (count->Seek(at) == 0) (void)WriteRetried(*count, word);
    lock.reset();
    (void)count->Close();
  }
}

// --- Last-read words.

int32_t tEzycomMsgBase::GetLastRead() {
  std::unique_ptr<tFile> file;
  if (OpenRetried(platform_, LastReadName(), omRead, file) != 0) return 0;
  const uint16_t word = ReadWordAt(*file, LastReadOffset(area_));
  (void)file->Close();
  // 0 is a word never written: no last-read message yet.
  return word == 0 ? 0 : word - 1;
}

int16_t tEzycomMsgBase::SetLastRead(int32_t number) {
  std::string word;
  PutU16(word, static_cast<uint16_t>(number + 1));
  return WriteBlockAt(platform_, LastReadName(), word, LastReadOffset(area_));
}

}  // namespace kv
