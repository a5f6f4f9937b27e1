#include "msgbase/squish_msg.h"

#include <algorithm>

#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "platform/dos_path.h"
#include "util/le.h"

namespace kv {

namespace {

constexpr uint32_t kAttrRead = 0x80000000u;
constexpr uint32_t kAttrScanned = 0x00010000u;  // a tosser has exported the message
// Frame headers longer than this are no Squish base.
constexpr uint16_t kSqFrameHeaderMaxSize = 1024;

constexpr tAttrBit kAttrBits[] = {
    {maPrivate, 0x0001},        {maCrash, 0x0002},        {maReceived, kSqAttrReceived},
    {maSent, 0x0008},           {maFileAttached, 0x0010}, {maKillSent, 0x0080},
    {maLocal, 0x0100},          {maHold, 0x0200},         {maFileRequest, 0x0800},
    {maReceiptRequest, 0x1000}, {maIsReceipt, 0x2000},    {maAuditRequest, 0x4000},
    {maRead, kAttrRead},
};

tSqAddr ToSqAddr(const tAddress& addr) { return {addr.Zone, addr.Net, addr.Node, addr.Point}; }

tAddress FromSqAddr(const tSqAddr& addr) {
  tAddress out;
  out.Zone = addr.Zone;
  out.Net = addr.Net;
  out.Node = addr.Node;
  out.Point = addr.Point;
  return out;
}

}  // namespace

tSquishMsgBase::tSquishMsgBase(tPlatform& platform) : tFormatBase(platform, kFmtSquish) {
  // The control information keeps its kludges one after another, without CR.
  ctrlAStartsLine_ = true;
}

tSquishMsgBase::~tSquishMsgBase() { CloseFiles(); }

void tSquishMsgBase::SetAreaPath(std::string_view path) {
  basePath_ = std::string(path.substr(0, 80));
  const size_t ext = UpperText(basePath_).find(".SQD");
  if (ext != std::string::npos) basePath_.resize(ext);
}

void tSquishMsgBase::CloseFiles() {
  // Closing the data file also lets go of a lock still held.
  if (sqd_) (void)sqd_->Close();
  if (sqi_) (void)sqi_->Close();
  sqd_.reset();
  sqi_.reset();
  locked_ = false;
  LockLost();
  indexLoaded_ = false;
  freeLoaded_ = false;
}

int16_t tSquishMsgBase::OpenArea() {
  if (sqd_) return 0;
  // A base that was never made is made now, as Hudson and Ezycom bases are;
  // so is one whose making stopped before its data file (written last). An
  // index without a data file is left alone: it is someone's base.
  if (MadeHalfWay()) {
    if (int16_t rc = CreateArea(0, 0); rc != 0) return lastError_ = rc;
  }
  int16_t rc = OpenRetried(platform_, Name(".sqi"), omReadWrite, sqi_);
  if (rc == 0) rc = OpenRetried(platform_, Name(".sqd"), omReadWrite, sqd_);
  if (rc == 0) rc = ReadBaseHeader(hdr_, hdrExtra_);
  if (rc == 0) rc = ReloadIndex();
  if (rc != 0) CloseFiles();
  SetCursor(0);
  return lastError_ = rc;
}

int16_t tSquishMsgBase::CloseArea() {
  int16_t first = 0;
  if (sqd_) first = sqd_->Close();
  if (sqi_) {
    const int16_t rc = sqi_->Close();
    if (first == 0) first = rc;
  }
  CloseFiles();
  return first;
}

// Refuses an existing base: writing a fresh header over it would lose every
// message in it.
int16_t tSquishMsgBase::CreateArea(uint16_t maxMsgs, uint16_t keepDays) {
  if (sqd_) return kSqErrAreaOpen;
  if (!MadeHalfWay()) return kErrFileExists;
  const std::string_view dir = DirPart(basePath_);
  if (!dir.empty()) (void)MakePath(platform_, dir);
  tSqBaseHeader hdr;
  hdr.Base = basePath_;
  hdr.MaxMsg = maxMsgs;
  hdr.KeepDays = keepDays;
  std::string bytes;
  EncodeSqBaseHeader(hdr, bytes);
  for (std::string_view ext : {".sqi", ".sql"}) {
    std::unique_ptr<tFile> file;
    int16_t rc = OpenRetried(platform_, Name(ext), omCreate, file);
    if (rc == 0) rc = file->Close();
    if (rc != 0) return rc;
  }
  return WriteBlockAt(platform_, Name(".sqd"), bytes, 0);
}

// Never made, or its making stopped before its data file was written whole
// (a kill between creating it and writing its header leaves it empty): with
// no index entries either, nothing in it is anyone's.
bool tSquishMsgBase::MadeHalfWay() {
  return (!AreaExists() || FileSizeOf(platform_, Name(".sqd")) == 0) &&
         FileSizeOf(platform_, Name(".sqi")) == 0;
}

bool tSquishMsgBase::AreaExists() { return PathExists(platform_, Name(".sqd")); }

// A base named without a directory is in the current one.
std::string tSquishMsgBase::FilesDir() const {
  const std::string_view dir = DirPart(basePath_);
  return dir.empty() ? std::string(".") : std::string(dir);
}

// --- The base header and the index.

int16_t tSquishMsgBase::ReadBaseHeader(tSqBaseHeader& hdr, std::string& extra) {
  std::string bytes;
  if (int16_t rc = ReadUpToAt(*sqd_, 0, 2, bytes); rc != 0) return rc;
  if (bytes.size() < 2) return kSqErrDamaged;
  uint16_t len = tLeReader(bytes).GetU16();
  if (len == 0) len = kSqBaseHeaderSize;
  if (len >= kSqBaseHeaderTooLong) return kSqErrHeaderLen;
  // Shorter headers would put our fields into the first frame.
  if (len < kSqBaseHeaderSize) return kSqErrDamaged;
  if (int16_t rc = ReadUpToAt(*sqd_, 0, len, bytes); rc != 0) return rc;
  if (bytes.size() < len || !DecodeSqBaseHeader(bytes, hdr)) return kSqErrDamaged;
  hdr.Len = len;
  if (hdr.SzSqhdr == 0) hdr.SzSqhdr = kSqFrameHeaderSize;
  if (hdr.SzSqhdr < kSqFrameHeaderSize || hdr.SzSqhdr > kSqFrameHeaderMaxSize) return kSqErrDamaged;
  // The next id must still be a message number: beyond it ids turn negative.
  if (hdr.Uid > kMaxMsgNumber) return kErrNumbersExhausted;
  extra = bytes.substr(kSqBaseHeaderSize);
  return 0;
}

// Records [from, from + count) of the index file; fewer where the file ends.
int16_t tSquishMsgBase::ReadIndexRecords(uint32_t from, uint32_t count,
                                         std::vector<tSqIndexRec>& out) {
  std::string bytes;
  const uint64_t offset = uint64_t{from} * kSqIndexRecSize;
  uint64_t size = 0;
  if (int16_t rc = sqi_->Size(size); rc != 0) return rc;
  if (offset >= size) return 0;
  // A damaged num_msg may promise more records than the file holds.
  const uint64_t wanted = std::min<uint64_t>(uint64_t{count} * kSqIndexRecSize, size - offset);
  if (sqi_->Seek(offset) != 0) return kSqErrIndexSeek;
  if (int16_t rc = ReadUpToAt(*sqi_, offset, static_cast<size_t>(wanted), bytes); rc != 0)
    return rc;
  const std::string_view view(bytes);
  for (size_t at = 0; at + kSqIndexRecSize <= view.size(); at += kSqIndexRecSize) {
    tSqIndexRec rec;
    (void)DecodeSqIndexRec(view.substr(at, kSqIndexRecSize), rec);
    out.push_back(rec);
  }
  return 0;
}

// The whole index, as far as both the index file and num_msg reach.
int16_t tSquishMsgBase::LoadIndex() {
  indexLoaded_ = false;
  index_.clear();
  indexFrom_ = 0;
  uint64_t size = 0;
  if (int16_t rc = sqi_->Size(size); rc != 0) return rc;
  const uint64_t records = std::min<uint64_t>(size / kSqIndexRecSize, hdr_.NumMsg);
  if (int16_t rc = ReadIndexRecords(0, static_cast<uint32_t>(records), index_); rc != 0) return rc;
  indexLoaded_ = true;
  return 0;
}

// An empty window at the end of the index, where the next record goes: the
// same count of records as LoadIndex would find, without reading them.
int16_t tSquishMsgBase::StartTail() {
  indexLoaded_ = false;
  index_.clear();
  uint64_t size = 0;
  if (int16_t rc = sqi_->Size(size); rc != 0) return rc;
  indexFrom_ = static_cast<uint32_t>(std::min<uint64_t>(size / kSqIndexRecSize, hdr_.NumMsg));
  indexLoaded_ = true;
  return 0;
}

int16_t tSquishMsgBase::ReloadIndex() { return wholeIndex_ ? LoadIndex() : StartTail(); }

// A walk away from the messages this object wrote needs every record.
void tSquishMsgBase::NeedWholeIndex() {
  if (wholeIndex_ && indexLoaded_) return;
  wholeIndex_ = true;
  if (sqi_ && LoadIndex() == 0) Relocate();
}

// Under the lock: what other writers changed since this object last looked.
// A base where messages were only added gets just the new index records;
// anything else (deletions, a packed base) the whole index again.
int16_t tSquishMsgBase::Refresh() {
  if (int16_t rc = RollBackSquishJournal(platform_, Name(".sqj"), *sqd_, *sqi_); rc != 0) return rc;
  tSqBaseHeader now;
  std::string extra;
  if (int16_t rc = ReadBaseHeader(now, extra); rc != 0) return rc;
  hdrExtra_ = extra;
  if (indexLoaded_ && now == hdr_) return 0;
  const tSqBaseHeader before = hdr_;
  hdr_ = now;
  freeLoaded_ = false;
  const uint32_t added = now.NumMsg - before.NumMsg;
  // An empty window has nothing to bring up to date: it starts again at the
  // new end.
  bool onlyAdded = indexLoaded_ && !index_.empty() && now.NumMsg >= before.NumMsg &&
                   IndexEnd() == before.NumMsg && now.Uid - before.Uid == added;
  if (onlyAdded) {
    std::vector<tSqIndexRec> last;
    onlyAdded = ReadIndexRecords(before.NumMsg - 1, 1, last) == 0 && last.size() == 1 &&
                last[0] == index_.back();
  }
  int16_t rc = onlyAdded ? ReadIndexRecords(before.NumMsg, added, index_) : ReloadIndex();
  Relocate();
  return rc;
}

// --- The lock.

int16_t tSquishMsgBase::TakeLock() {
  if (!sqd_) return kErrFileNotOpen;
  // Another writer that keeps the lock past every retry.
  if (LockRegion(platform_, *sqd_, 0, 1) != 0) return kErrAccessDenied;
  locked_ = true;
  const int16_t rc = Refresh();
  if (rc != 0) DropLock();
  return rc;
}

void tSquishMsgBase::DropLock() {
  if (sqd_) (void)UnlockRegion(*sqd_, 0, 1);
  locked_ = false;
}

// --- The cursor.

void tSquishMsgBase::SetCursor(int32_t pos) {
  gap_ = false;
  pos_ = pos < 0 ? 0 : pos;
  const tSqIndexRec* rec = pos_ == 0 ? nullptr : RecordAt(static_cast<size_t>(pos_) - 1);
  if (rec != nullptr) {
    cursorId_ = rec->Umsgid;
  } else if (static_cast<size_t>(pos_) > IndexEnd()) {
    cursorId_ = UINT32_MAX;  // past the end, where it stays
  } else {
    cursorId_ = 0;  // at the start, or before the window, where no seek of a writer goes
  }
}

// After the index changed under the cursor: the same message again, or where
// it was when it is gone.
void tSquishMsgBase::Relocate() {
  if (pos_ == 0) return;
  const tSqIndexRec* rec = RecordAt(static_cast<size_t>(pos_) - 1);
  if (!gap_ && rec != nullptr && rec->Umsgid == cursorId_) return;
  size_t i = indexFrom_;
  while (i < IndexEnd() &&
         (Record(i).Umsgid < cursorId_ || (gap_ && Record(i).Umsgid == cursorId_)))
    ++i;
  pos_ = static_cast<int32_t>(i + 1);
  // Gone: the cursor now stands before the message that followed it.
  gap_ = !(i < IndexEnd() && Record(i).Umsgid == cursorId_);
}

int32_t tSquishMsgBase::GetMsgNumber() {
  if (gap_ || pos_ <= 0) return -1;
  const tSqIndexRec* rec = RecordAt(static_cast<size_t>(pos_) - 1);
  return rec == nullptr ? -1 : static_cast<int32_t>(rec->Umsgid);
}

// Starting a walk brings the index up to date with what others wrote since,
// when the lock is free at this moment; otherwise the walk uses what it has.
// The first walk reads the whole index.
void tSquishMsgBase::SeekFirst(int32_t n) {
  if (!wholeIndex_ || indexFrom_ != 0) {
    wholeIndex_ = true;
    indexLoaded_ = false;
  }
  if (sqd_ && !locked_ && sqd_->Lock(0, 1) == 0) {
    locked_ = true;
    (void)Refresh();
    DropLock();
  }
  if (!indexLoaded_ && sqi_) (void)LoadIndex();
  size_t i = 0;
  while (i < index_.size() && static_cast<int64_t>(index_[i].Umsgid) < n) ++i;
  SetCursor(static_cast<int32_t>(i + 1));
}

void tSquishMsgBase::SeekNext() {
  NeedWholeIndex();
  if (gap_) {
    SetCursor(pos_);
    return;
  }
  SetCursor(pos_ + 1);
}

void tSquishMsgBase::SeekPrior() {
  NeedWholeIndex();
  SetCursor(pos_ < 2 ? 0 : pos_ - 1);
}

int32_t tSquishMsgBase::GetHighestNumber() {
  return hdr_.Uid == 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(hdr_.Uid - 1, kMaxMsgNumber));
}

std::string tSquishMsgBase::GetDate() const { return PackedToDateText(msg_.DateWritten); }
std::string tSquishMsgBase::GetTime() const { return PackedToTimeText(msg_.DateWritten); }
int32_t tSquishMsgBase::GetNextReply() { return static_cast<int32_t>(msg_.Replies[0]); }
tAddress tSquishMsgBase::GetOrig() const { return FromSqAddr(msg_.Orig); }
tAddress tSquishMsgBase::GetDest() const { return FromSqAddr(msg_.Dest); }

tMsgAttrs tSquishMsgBase::GetAttrs(tMsgAttrs which) const {
  tMsgAttrs attrs = AttrsOfWord(kAttrBits, msg_.Attr);
  if ((msg_.Attr & kAttrScanned) == 0) attrs |= maExportPending;
  return attrs & which;
}

int16_t tSquishMsgBase::SetAttrs(tMsgAttrs which, bool on) {
  msg_.Attr = WordWithAttrs(kAttrBits, msg_.Attr, which, on);
  if ((which & maExportPending) != 0) {
    msg_.Attr = on ? (msg_.Attr & ~kAttrScanned) : (msg_.Attr | kAttrScanned);
  }
  return 0;
}

// --- Header of the new message.

int16_t tSquishMsgBase::SetDest(const tAddress& addr) {
  msg_.Dest = ToSqAddr(addr);
  return 0;
}

int16_t tSquishMsgBase::SetOrig(const tAddress& addr) {
  msg_.Orig = ToSqAddr(addr);
  return 0;
}

int16_t tSquishMsgBase::SetFrom(std::string_view name) {
  msg_.From = std::string(name.substr(0, kSqNameMax));
  return 0;
}

int16_t tSquishMsgBase::SetTo(std::string_view name) {
  msg_.To = std::string(name.substr(0, kSqNameMax));
  return 0;
}

int16_t tSquishMsgBase::SetSubject(std::string_view subject) {
  msg_.Subject = std::string(subject.substr(0, kSqSubjectMax));
  return 0;
}

int16_t tSquishMsgBase::SetReplyTo(int32_t number) {
  msg_.ReplyTo = number;
  return 0;
}

// Each answer takes the next free slot of the nine, so that readers find
// every one; when all are taken, the newest answer replaces the last.
int16_t tSquishMsgBase::SetNextReply(int32_t number) {
  if (number <= 0) return 0;
  const auto id = static_cast<uint32_t>(number);
  auto& replies = msg_.Replies;
  if (std::find(replies.begin(), replies.end(), id) != replies.end()) return 0;
  auto slot = std::find(replies.begin(), replies.end(), 0u);
  if (slot == replies.end()) slot = replies.end() - 1;
  *slot = id;
  return 0;
}

int16_t tSquishMsgBase::SetDate(std::string_view date) {
  date_ = std::string(date.substr(0, 8));
  return 0;
}

int16_t tSquishMsgBase::SetTime(std::string_view time) {
  time_ = std::string(time.substr(0, 8));
  return 0;
}

void tSquishMsgBase::StartNewMessage() {
  msg_ = tSqMsgHeader{};
  frame_ = tSqFrameHeader{};
  text_.clear();
  readPos_ = 1;
  clen_ = 0;
  date_.clear();
  time_.clear();
}

int16_t tSquishMsgBase::WriteChar(char c) {
  if (text_.size() < kSqTextMax) text_.push_back(c);
  return 0;
}

// --- Counters and last-read.

int32_t tSquishMsgBase::GetMessageCount() {
  if (!sqd_) return 0;
  std::string bytes;
  if (ReadUpToAt(*sqd_, 4, 4, bytes) != 0 || bytes.size() < 4) return 0;
  return tLeReader(bytes).GetI32();
}

int32_t tSquishMsgBase::GetLastRead() {
  std::string bytes;
  if (ReadWholeFile(platform_, Name(".sql"), bytes) != 0 || bytes.size() < 4) return 0;
  return tLeReader(bytes).GetI32();
}

int16_t tSquishMsgBase::SetLastRead(int32_t number) {
  std::string bytes;
  PutI32(bytes, number);
  return WriteBlockAt(platform_, Name(".sql"), bytes, 0);
}

}  // namespace kv
