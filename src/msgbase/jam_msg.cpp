#include "msgbase/jam_msg.h"

#include <algorithm>

#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "platform/dos_path.h"

namespace kv {

using namespace jam;

namespace {

// The attributes the attribute word keeps, and their JAM bits. Read is the
// times-read count; a receipt is not kept; export is always pending.
constexpr tAttrBit kAttrBits[] = {
    {maPrivate, kAttrPrivate},
    {maCrash, kAttrCrash},
    {maReceived, kAttrRead},
    {maSent, kAttrSent},
    {maFileAttached, kAttrFileAttached},
    {maKillSent, kAttrKillSent},
    {maLocal, kAttrLocal},
    {maHold, kAttrHold},
    {maFileRequest, kAttrFileRequest},
    {maReceiptRequest, kAttrReceiptRequest},
    {maAuditRequest, kAttrAuditRequest},
    {maDeleted, kAttrDeleted},
};

constexpr size_t kLastReadBlock = 50;  // records read at once

}  // namespace

tJamMsgBase::tJamMsgBase(tPlatform& platform) : tFormatBase(platform, kFmtJam) {}

tJamMsgBase::~tJamMsgBase() { CloseFiles(); }

void tJamMsgBase::SetAreaPath(std::string_view path) {
  basePath_ = std::string(path.substr(0, kJamPathMax));
}

// The header file alone decides. CreateArea writes it last, so a base still being created does not
// count as existing.
bool tJamMsgBase::AreaExists() { return PathExists(platform_, FileName(".jhr")); }

// A base named without a directory is in the current one.
std::string tJamMsgBase::FilesDir() const {
  const std::string_view dir = DirPart(basePath_);
  return dir.empty() ? std::string(".") : std::string(dir);
}

int16_t tJamMsgBase::OpenArea() {
  lastError_ = 0;
  CloseFiles();
  LockLost();
  // A base that was never made is made now, as Hudson and Ezycom bases are;
  // so is one whose making stopped before its header (the header comes last).
  // Message texts without a header are left alone: they are someone's base.
  if (MadeHalfWay()) {
    if (int16_t rc = CreateArea(0, 0); rc != 0) return KeepFirstFailure(lastError_, rc);
  }
  int16_t rc = OpenRetried(platform_, FileName(".jhr"), omReadWrite, jhr_);
  if (rc == 0) rc = OpenRetried(platform_, FileName(".jdt"), omReadWrite, jdt_);
  if (rc == 0) rc = OpenRetried(platform_, FileName(".jdx"), omReadWrite, jdx_);
  if (rc == 0) rc = ReadBaseHeaderLocked();
  if (rc == 0 && !NumbersFit()) rc = kErrNumbersExhausted;
  if (rc == 0) rc = RepairCount();
  if (rc != 0) CloseFiles();
  lastError_ = rc;
  return rc;
}

void tJamMsgBase::CloseFiles() {
  for (std::unique_ptr<tFile>* file : {&jhr_, &jdt_, &jdx_}) {
    if (*file) (void)(*file)->Close();
    file->reset();
  }
  window_.Reset();
  textWindow_.clear();
  LockLost();
}

int16_t tJamMsgBase::CloseArea() {
  int16_t first = 0;
  for (std::unique_ptr<tFile>* file : {&jhr_, &jdt_, &jdx_}) {
    if (!*file) continue;
    const int16_t rc = (*file)->Close();
    // The first error is kept, but the remaining files are closed all the same.
    if (first == 0) first = rc;
    file->reset();
  }
  // The files are gone by now; this clears the windows and the lock count.
  CloseFiles();
  return first;
}

// Never made, or its making stopped before its header was written whole (a
// kill between creating the header file and writing it leaves it empty):
// with no message text either, nothing in it is anyone's.
bool tJamMsgBase::MadeHalfWay() {
  return (!AreaExists() || FileSizeOf(platform_, FileName(".jhr")) == 0) &&
         FileSizeOf(platform_, FileName(".jdt")) == 0;
}

// An existing base is never overwritten: its messages would be lost.
int16_t tJamMsgBase::CreateArea(uint16_t, uint16_t) {
  if (!MadeHalfWay()) return kErrFileExists;
  std::string_view dir = DirPart(basePath_);
  if (!dir.empty()) (void)MakePath(platform_, dir);
  for (std::string_view ext : {".jdt", ".jdx", ".jlr"}) {
    std::unique_ptr<tFile> file;
    int16_t rc = OpenRetried(platform_, FileName(ext), omCreate, file);
    if (rc == 0) rc = file->Close();
    if (rc != 0) return rc;
  }
  tBaseHeader hdr;
  hdr.DateCreated = static_cast<uint32_t>(UnixFromPacked(NowPacked(platform_)));
  std::string bytes;
  EncodeBaseHeader(hdr, bytes);
  // The header last: the base exists for others only once it is complete.
  return WriteBlockAt(platform_, FileName(".jhr"), bytes, 0);
}

// --- Files.

int16_t tJamMsgBase::ReadAt(tFile& file, uint64_t pos, size_t count, std::string& out) {
  return KeepFirstFailure(lastError_, ReadUpToAt(file, pos, count, out));
}

int16_t tJamMsgBase::WriteAt(tFile& file, uint64_t pos, std::string_view bytes) {
  return KeepFirstFailure(lastError_, kv::WriteAt(file, pos, bytes));
}

int16_t tJamMsgBase::ReadBaseHeader() {
  if (!jhr_) return kErrFileNotOpen;
  std::string bytes;
  if (int16_t rc = ReadRecordAt(*jhr_, 0, kBaseHeaderSize, bytes); rc != 0) {
    return KeepFirstFailure(lastError_, rc);
  }
  tBaseHeader hdr;
  if (!DecodeBaseHeader(bytes, hdr)) return KeepFirstFailure(lastError_, kErrDiskRead);
  // Another program changed the base: index records in memory may be stale.
  if (hdr.ModCounter != base_.ModCounter || hdr.BaseMsgNum != base_.BaseMsgNum) window_.Reset();
  base_ = hdr;
  return 0;
}

// Writers rewrite the base header under the byte-0 lock, so it is read under
// that lock: never half written. One that is short or unsigned even so may
// be in the hands of a program that does not lock; it is read again after a
// pause, a few times, before the base counts as damaged.
int16_t tJamMsgBase::ReadBaseHeaderLocked() {
  constexpr int kHeaderAttempts = 10;
  int16_t rc = 0;
  for (int attempt = 0; attempt < kHeaderAttempts; ++attempt) {
    if (attempt > 0) platform_.SleepMs(kLockPauseMs);
    const tRegionLock lock(platform_, *jhr_, 0, 1);
    if (!lock.Held()) return KeepFirstFailure(lastError_, lock.Code());
    rc = ReadBaseHeader();
    if (rc != kErrDiskRead) return rc;
  }
  return rc;
}

int16_t tJamMsgBase::WriteBaseHeader() {
  if (!jhr_) return kErrFileNotOpen;
  std::string bytes;
  EncodeBaseHeader(base_, bytes);
  return WriteAt(*jhr_, 0, bytes);
}

// --- Lock.

int16_t tJamMsgBase::TakeAreaLock() {
  if (!jhr_) return kErrFileNotOpen;
  if (const int16_t rc = LockRegion(platform_, *jhr_, 0, 1); rc != 0) return rc;
  if (const int16_t rc = ReadBaseHeader(); rc != 0) {
    (void)UnlockRegion(*jhr_, 0, 1);
    return rc;
  }
  return 0;
}

bool tJamMsgBase::ReleaseAreaLock() {
  if (!jhr_) return false;
  const bool written = WriteBaseHeader() == 0;
  headerUnwritten_ = !written;
  const bool released = UnlockRegion(*jhr_, 0, 1) == 0;
  return written && released;
}

// --- Header fields.

int16_t tJamMsgBase::SetDest(const tAddress& addr) {
  dest_ = addr;
  return 0;
}
int16_t tJamMsgBase::SetOrig(const tAddress& addr) {
  orig_ = addr;
  return 0;
}
int16_t tJamMsgBase::SetFrom(std::string_view name) {
  from_ = std::string(name.substr(0, kJamNameMax));
  return 0;
}
int16_t tJamMsgBase::SetTo(std::string_view name) {
  to_ = std::string(name.substr(0, kJamNameMax));
  return 0;
}
int16_t tJamMsgBase::SetSubject(std::string_view subject) {
  subject_ = std::string(subject.substr(0, kJamSubjectMax));
  return 0;
}
int16_t tJamMsgBase::SetDate(std::string_view date) {
  date_ = std::string(date.substr(0, 8));
  return 0;
}
int16_t tJamMsgBase::SetTime(std::string_view time) {
  time_ = std::string(time.substr(0, 5));
  return 0;
}
int16_t tJamMsgBase::SetCost(uint16_t cost) {
  hdr_.Cost = cost;
  return 0;
}
int16_t tJamMsgBase::SetReplyTo(int32_t number) {
  hdr_.ReplyTo = static_cast<uint32_t>(number);
  return 0;
}
int16_t tJamMsgBase::SetNextReply(int32_t number) {
  // Reply1st leads to the first reply to this message, ReplyNext to the next reply to the same
  // parent.
  hdr_.Reply1st = static_cast<uint32_t>(number);
  return 0;
}
int16_t tJamMsgBase::SetNextSibling(int32_t number) {
  hdr_.ReplyNext = static_cast<uint32_t>(number);
  return 0;
}

tMsgAttrs tJamMsgBase::GetAttrs(tMsgAttrs which) const {
  tMsgAttrs attrs = AttrsOfWord(kAttrBits, hdr_.Attribute) | maExportPending;
  if (hdr_.TimesRead != 0) attrs |= maRead;
  return attrs & which;
}

int16_t tJamMsgBase::SetAttrs(tMsgAttrs which, bool on) {
  hdr_.Attribute = WordWithAttrs(kAttrBits, hdr_.Attribute, which, on);
  // Setting the attribute adds one to the count, clearing it sets the count to 0.
  if ((which & maRead) != 0) hdr_.TimesRead = on ? hdr_.TimesRead + 1 : 0;
  return 0;
}

// --- Cursor.

uint32_t tJamMsgBase::IndexCount() {
  uint64_t size = 0;
  if (!jdx_ || jdx_->Size(size) != 0) return 0;
  // An incomplete record at the end is not counted. The cap keeps the count within the signed
  // numbers used for messages.
  return static_cast<uint32_t>(std::min<uint64_t>(size / kIndexRecSize, INT32_MAX));
}

int64_t tJamMsgBase::HighestNumber64() {
  if (!jdx_) return 0;
  return static_cast<int64_t>(IndexCount()) + base_.BaseMsgNum - 1;
}

bool tJamMsgBase::NumbersFit() { return HighestNumber64() < kMaxMsgNumber; }

int32_t tJamMsgBase::GetHighestNumber() {
  return static_cast<int32_t>(std::min(HighestNumber64(), kMaxMsgNumber));
}

bool tJamMsgBase::IndexRecord(int64_t number, tIndexRec& rec) {
  const int64_t r = number - base_.BaseMsgNum;
  if (r < 0 || !jdx_) return false;
  const auto record = static_cast<uint64_t>(r);
  if (!window_.Holds(record)) {
    // A little before the record too: a scan may go back.
    const uint64_t first = record > 100 ? record - 100 : 0;
    if (KeepFirstFailure(lastError_, window_.Load(*jdx_, first, kJamIndexWindow)) != 0) {
      return false;
    }
    if (!window_.Holds(record)) return false;
  }
  rec = window_.At(record);
  return true;
}

bool tJamMsgBase::Deleted(int64_t number) {
  tIndexRec rec;
  return !IndexRecord(number, rec) || IsDeletedRec(rec);
}

bool tJamMsgBase::SeekFound() {
  return jdx_ && current_ >= static_cast<int64_t>(base_.BaseMsgNum) &&
         current_ <= std::min(HighestNumber64(), kMaxMsgNumber);
}

void tJamMsgBase::SeekFirst(int32_t n) {
  const int64_t lowest = static_cast<int64_t>(base_.BaseMsgNum) - 1;
  current_ = std::max<int64_t>(static_cast<int64_t>(n) - 1, lowest);
  SeekNext();
}

// Counted in 64 bits: after the highest number the cursor stands one past
// it, where SeekFound is false, whatever the base header says.
void tJamMsgBase::SeekNext() {
  const int64_t highest = std::min(HighestNumber64(), kMaxMsgNumber);
  if (highest >= current_) ++current_;
  while (current_ <= highest && Deleted(current_)) ++current_;
}

void tJamMsgBase::SeekPrior() {
  const int64_t lowest = base_.BaseMsgNum;
  // Likewise stops one below the lowest number.
  if (current_ >= lowest) --current_;
  while (current_ >= lowest && Deleted(current_)) --current_;
}

int32_t tJamMsgBase::GetMessageCount() {
  if (!AreaLocked() && jhr_) (void)ReadBaseHeader();
  return static_cast<int32_t>(std::min<uint32_t>(base_.ActiveMsgs, INT32_MAX));
}

// --- Last read: the record of user id 0.

int32_t tJamMsgBase::GetLastRead() {
  std::unique_ptr<tFile> file;
  if (OpenRetried(platform_, FileName(".jlr"), omRead, file) != 0) return 0;
  std::string bytes;
  for (uint64_t pos = 0;; pos += bytes.size()) {
    if (ReadAt(*file, pos, kLastReadBlock * kLastReadRecSize, bytes) != 0) break;
    for (size_t at = 0; at + kLastReadRecSize <= bytes.size(); at += kLastReadRecSize) {
      tLastReadRec rec;
      (void)DecodeLastRead(std::string_view(bytes).substr(at, kLastReadRecSize), rec);
      if (rec.UserId == 0) {
        (void)file->Close();
        return static_cast<int32_t>(rec.LastReadMsg);
      }
    }
    // A block that is not full is the last one; an incomplete record in it is ignored.
    if (bytes.size() < kLastReadBlock * kLastReadRecSize) break;
  }
  (void)file->Close();
  return 0;
}

int16_t tJamMsgBase::SetLastRead(int32_t number) {
  std::unique_ptr<tFile> file;
  if (int16_t rc = OpenRetried(platform_, FileName(".jlr"), omOpenOrCreate, file); rc != 0) {
    return rc;
  }
  tLastReadRec rec;
  uint64_t recPos = 0;
  bool found = false;
  std::string bytes;
  for (uint64_t pos = 0; !found; pos += bytes.size()) {
    if (int16_t rc = ReadAt(*file, pos, kLastReadBlock * kLastReadRecSize, bytes); rc != 0) {
      return rc;
    }
    size_t at = 0;
    for (; at + kLastReadRecSize <= bytes.size() && !found; at += kLastReadRecSize) {
      (void)DecodeLastRead(std::string_view(bytes).substr(at, kLastReadRecSize), rec);
      found = rec.UserId == 0;
    }
    // The loop has already stepped past the record it found: a match in the third one leaves 48,
    // and the record is at 32. Without a match this is the end of the whole records, 32 in a file
    // of 40 bytes.
    recPos = pos + at - (found ? kLastReadRecSize : 0);
    if (bytes.size() < kLastReadBlock * kLastReadRecSize) break;
  }
  // rec still holds the last record decoded, which belongs to another user. A record that was
  // found keeps its UserCrc.
  if (!found) rec = tLastReadRec{};
  // A new record goes after the last whole one, so a cut-off tail is overwritten.
  rec.LastReadMsg = static_cast<uint32_t>(number);
  rec.HighReadMsg = static_cast<uint32_t>(number);
  std::string out;
  EncodeLastRead(rec, out);
  int16_t rc = WriteAt(*file, recPos, out);
  const int16_t closeRc = file->Close();
  return rc != 0 ? rc : closeRc;
}

}  // namespace kv
