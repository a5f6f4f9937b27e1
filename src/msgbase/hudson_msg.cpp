/*
 * Opens, creates, locks and closes a Hudson base, and finds and reads the messages of one board in
 * it. SetAreaPath has to come first, as OpenArea refuses a board outside 1-200. The seek methods
 * walk the index a window at a time and leave a record number in pos_; LoadFields turns that into
 * hdr_, and RewindText follows hdr_ to the text that ReadChar hands out. The counters in infoCopy_
 * are only as fresh as the last ReadInfo, so taking the area lock reads them again.
 */
#include "msgbase/hudson_msg.h"

#include <algorithm>

#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "platform/dos_path.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kHudDirMax = 50;
constexpr size_t kHudIdentDirMax = 60;

// The message attribute byte in the low half, the network attribute byte in
// the high half.
constexpr tAttrBit kAttrBits[] = {
    {maPrivate, kHudMaPrivate}, {maReceived, kHudMaReceived},
    {maLocal, kHudMaLocal},     {maKillSent, 0x0100},
    {maSent, 0x0200},           {maFileAttached, 0x0400},
    {maCrash, 0x0800},          {maReceiptRequest, 0x1000},
    {maAuditRequest, 0x2000},   {maIsReceipt, 0x4000},
    {maFileRequest, 0x8000},
};

// MsgAttr 0x08 with NetAttr 0x02 gives 0x0208: private and sent in the terms of kAttrBits.
// SetAttrs splits the word again the same way.
uint16_t AttrWord(const tHudHeader& hdr) {
  return static_cast<uint16_t>(hdr.MsgAttr | (hdr.NetAttr << 8));
}

// The point of the text's first FMPT or TOPT line (`name`); 0 when none.
uint16_t PointOfText(std::string_view text, std::string_view name) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(kCr, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.starts_with(kCtrlA)) {
      if (std::optional<uint16_t> point = PointOfLine(line.substr(1), name)) return *point;
    }
    // When the last line has no CR, end is the text's size, so start passes it and the loop ends.
    start = end + 1;
  }
  return 0;
}

}  // namespace

tHudsonMsgBase::tHudsonMsgBase(tPlatform& platform) : tFormatBase(platform, kFmtHudson) {}

tHudsonMsgBase::~tHudsonMsgBase() { CloseFiles(); }

// The first three characters are the board and the rest is the directory: "012C:\MAIL" gives board
// 12 in C:\MAIL\. A number that can't be read or doesn't fit 16 bits becomes board 0, which
// BoardValid rejects.
void tHudsonMsgBase::SetAreaPath(std::string_view path) {
  const std::optional<int64_t> board = StrToNum(path.substr(0, 3));
  board_ = (board && *board >= 0 && *board <= 0xFFFF) ? static_cast<uint16_t>(*board) : 0;
  dir_ = AddBackslash(path.size() > 3 ? path.substr(3, kHudIdentDirMax) : std::string_view{});
  if (dir_.size() > kHudDirMax) dir_.resize(kHudDirMax);
}

// For the destructor and a failed OpenArea, where nobody can use a close error. Works with any
// subset of the files open, and can be repeated.
void tHudsonMsgBase::CloseFiles() {
  // Closing MSGINFO.BBS also lets go of a lock still held.
  for (std::unique_ptr<tFile>* file : {&idx_, &toIdx_, &txt_, &hdrFile_, &info_}) {
    if (*file) (void)(*file)->Close();
    file->reset();
  }
  open_ = false;
  locked_ = false;
  LockLost();
}

// Unlike CloseFiles this reports errors: a failure doesn't keep the other files from being closed,
// and the first code that isn't 0 is returned.
int16_t tHudsonMsgBase::CloseArea() {
  if (!open_) return 0;
  int16_t first = 0;
  for (std::unique_ptr<tFile>* file : {&idx_, &toIdx_, &txt_, &hdrFile_, &info_}) {
    if (!*file) continue;
    const int16_t rc = (*file)->Close();
    if (first == 0) first = rc;
    file->reset();
  }
  open_ = false;
  locked_ = false;
  LockLost();
  return first;
}

// Judges the base by the presence and sizes of its five files alone, without opening them, so a
// writer at work can make a sound base look inconsistent for a moment.
tHudsonMsgBase::tHudState tHudsonMsgBase::CheckState() {
  const char* names[] = {"MSGINFO.BBS", "MSGHDR.BBS", "MSGTXT.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS"};
  uint64_t sizes[5] = {};
  int present = 0;
  bool infoPresent = false;
  for (int i = 0; i < 5; ++i) {
    std::optional<tFileInfo> info = platform_.Stat(FileName(names[i]));
    if (info && !info->IsDir) {
      ++present;
      sizes[i] = info->Size;
      if (i == 0) infoPresent = true;
    }
  }
  if (present == 0) return hsMissing;
  // A creation that stopped before MSGINFO.BBS: empty files, no base.
  if (!infoPresent && std::all_of(sizes, sizes + 5, [](uint64_t size) { return size == 0; })) {
    return hsMissing;
  }
  if (present < 5) return hsInconsistent;
  // A header and addressee record beyond the index is an append that is
  // going on, or was stopped, before its index record: the next writer cuts
  // them off (RepairLocked).
  const uint64_t indexed = sizes[3] / kHudIdxSize;
  // Division drops a partial record at the end. With 10 index records (30 bytes), MSGHDR.BBS may
  // hold 10 or 11 headers, 1870 or 2057 bytes; with 9 or 12 the base is inconsistent.
  const uint64_t headers = sizes[1] / kHudHeaderSize;
  const uint64_t addressees = sizes[4] / kHudToIdxSize;
  if (sizes[0] != kHudInfoSize || headers < indexed || headers > indexed + 1 ||
      addressees < indexed || addressees > indexed + 1) {
    return hsInconsistent;
  }
  return hsPresent;
}

// Opens MSGINFO.BBS by itself because OpenArea calls this before info_ is open. A file that can't
// be opened or a lock that isn't obtained counts as inconsistent.
tHudsonMsgBase::tHudState tHudsonMsgBase::CheckStateLocked() {
  std::unique_ptr<tFile> info;
  if (OpenRetried(platform_, FileName("MSGINFO.BBS"), omReadWrite, info) != 0) {
    return hsInconsistent;
  }
  tHudState state = hsInconsistent;
  {
    // The inner block ends the lock's life before the file it lies on is closed.
    tRegionLock lock(platform_, *info, kHudInfoSize, 1);
    if (lock.Held()) state = CheckState();
  }
  (void)info->Close();
  return state;
}

bool tHudsonMsgBase::AreaExists() { return CheckState() != hsMissing; }

// The base is there, for others and for the next open, only once
// MSGINFO.BBS is: it is written whole under a temporary name and put in
// place last. A creation that stops before (a kill, a full disk) leaves at
// most empty files without it, which the next open takes for no base and
// makes again.
int16_t tHudsonMsgBase::CreateArea(uint16_t, uint16_t) {
  if (!MakePath(platform_, dir_)) return kErrAreaNotCreated;
  const char* names[] = {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"};
  for (const char* name : names) {
    std::unique_ptr<tFile> file;
    int16_t rc = OpenRetried(platform_, FileName(name), omCreate, file);
    if (rc == 0) rc = file->Close();
    if (rc != 0) return rc;
  }
  const std::string temp = FileName("MSGINFO.BB$");
  std::unique_ptr<tFile> info;
  int16_t rc = OpenRetried(platform_, temp, omCreate, info);
  if (rc != 0) return rc;
  infoCopy_ = tHudInfo{};
  std::string bytes;
  EncodeHudInfo(infoCopy_, bytes);
  rc = WriteRetried(*info, bytes);
  // The close is done even after a failed write, but its code counts only if the write went well.
  // Only a file written and closed without error takes the place of MSGINFO.BBS.
  const int16_t closeRc = info->Close();
  if (rc == 0) rc = closeRc;
  if (rc == 0) rc = platform_.Replace(temp, FileName("MSGINFO.BBS"));
  if (rc != 0) (void)platform_.Remove(temp);
  return rc;
}

int16_t tHudsonMsgBase::OpenArea() {
  // The board addresses its counter and its last-read word: no other is safe.
  if (!BoardValid()) return kHudErrBoard;
  switch (CheckState()) {
    case hsMissing:
      // CreateArea leaves both its parameters unnamed, so these values have no effect here.
      if (int16_t rc = CreateArea(100, 100); rc != 0) return rc;
      break;
    case hsInconsistent:
      // Perhaps only another program's append in progress.
      if (CheckStateLocked() != hsPresent) return kHudErrInconsistent;
      break;
    case hsPresent:
      break;
  }
  int16_t rc = 0;
  const std::pair<std::unique_ptr<tFile>*, const char*> files[] = {
      {&idx_, "MSGIDX.BBS"},     {&toIdx_, "MSGTOIDX.BBS"}, {&txt_, "MSGTXT.BBS"},
      {&hdrFile_, "MSGHDR.BBS"}, {&info_, "MSGINFO.BBS"},
  };
  for (const auto& [file, name] : files) {
    // The loop goes on after a failure; CloseFiles below then lets go of those that did open.
    if (int16_t step = OpenRetried(platform_, FileName(name), omReadWrite, *file); step != 0) {
      rc = step;
    }
  }
  if (rc == 0 && ReadInfo() != 0) rc = kHudErrInfoRead;
  if (rc == 0 && AppendStopped()) {
    // Put right under the lock, where a writer that is still at it has ended.
    uint64_t sizes[4] = {};
    if (!LockArea()) {
      rc = kHudErrLock;
    } else {
      rc = RecordSizes(sizes);
      // The sizes are taken again under the lock, since those AppendStopped saw may have changed
      // meanwhile. RepairLocked both reads and corrects them.
      if (rc == 0) rc = RepairLocked(sizes);
      if (!UnlockArea() && rc == 0) rc = kHudErrLock;
    }
  }
  if (rc != 0) {
    CloseFiles();
    return rc;
  }
  // Set only when every step has succeeded; WriteMessage, UpdateHeader and KillMessage refuse to
  // work without it.
  open_ = true;
  return 0;
}

int16_t tHudsonMsgBase::ReadInfo() {
  std::string bytes;
  if (int16_t rc = ReadRecordAt(*info_, 0, kHudInfoSize, bytes); rc != 0) return rc;
  return DecodeHudInfo(bytes, infoCopy_) ? int16_t{0} : kErrDiskRead;
}

int16_t tHudsonMsgBase::WriteInfo() {
  std::string bytes;
  EncodeHudInfo(infoCopy_, bytes);
  return WriteAt(*info_, 0, bytes);
}

// The locked byte is at offset 406, just past the 406-byte record, so the lock does not cover the
// counters themselves. They are read after it is obtained, because another writer may have changed
// them up to that moment; if that fails the lock is given back.
int16_t tHudsonMsgBase::TakeAreaLock() {
  if (!info_) return kErrFileNotOpen;
  if (const int16_t rc = LockRegion(platform_, *info_, kHudInfoSize, 1); rc != 0) return rc;
  if (ReadInfo() != 0) {
    (void)UnlockRegion(*info_, kHudInfoSize, 1);
    return kHudErrInfoRead;
  }
  locked_ = true;
  return 0;
}

// The counters go out before the byte is let go: in the other order the next writer could read the
// old ones and have its own overwritten.
bool tHudsonMsgBase::ReleaseAreaLock() {
  (void)WriteInfo();
  locked_ = false;
  return UnlockRegion(*info_, kHudInfoSize, 1) == 0;
}

// Used after a failed write or deletion, where the caller has already put back and stored the
// earlier counters.
void tHudsonMsgBase::DropLock() {
  if (!locked_) return;
  (void)UnlockRegion(*info_, kHudInfoSize, 1);
  locked_ = false;
  LockLost();
}

// --- Seeking through the index window.

void tHudsonMsgBase::LoadWindow(uint32_t base, uint32_t count) {
  window_.Reset(base);
  if (idx_) (void)window_.Load(*idx_, base, count);
}

uint32_t tHudsonMsgBase::WindowBase() const { return static_cast<uint32_t>(window_.First()); }
uint32_t tHudsonMsgBase::WindowCount() const { return static_cast<uint32_t>(window_.Count()); }

// Takes a 0-based place in the window, while cursor_ is 1-based, hence the cursor_ - 1 in the
// callers. Records of other boards and deleted ones don't match.
bool tHudsonMsgBase::Matches(size_t at) const {
  const uint64_t r = window_.First() + at;
  if (!window_.Holds(r)) return false;
  const tHudIdx& rec = window_.At(r);
  return rec.Number != kHudDeletedNumber && rec.Board == board_;
}

uint16_t tHudsonMsgBase::NumberAt(size_t at) const {
  const uint64_t r = window_.First() + at;
  return window_.Holds(r) ? window_.At(r).Number : uint16_t{0};
}

void tHudsonMsgBase::SeekFirst(int32_t n) {
  cursor_ = 0;
  notFound_ = false;
  ordinal_ = 0;
  LoadWindow(0, kHudWindowRecords);
  // SeekNext looks for a number above lastFound_, so n - 1 lets message n itself be found: 5
  // becomes 4. Zero and negative values start at 0, and the 64-bit subtraction can't overflow.
  lastFound_ = static_cast<uint16_t>(std::clamp<int64_t>(int64_t{n} - 1, 0, 0xFFFF));
  SeekNext();
}

// Goes forward from cursor_ to the board's next message with a number above lastFound_. Messages
// with lower or equal numbers are passed over but still counted in ordinal_.
void tHudsonMsgBase::SeekNext() {
  for (;;) {
    ++cursor_;
    if (cursor_ > WindowCount()) {
      // The next window starts right behind this one: after records 0-999 it starts at record
      // 1000, with the cursor on its first record.
      LoadWindow(WindowBase() + WindowCount(), kHudWindowRecords);
      cursor_ = 1;
    }
    // A window that stays empty after loading means the end of the index. lastFound_ and pos_ keep
    // the last message found, which SeekPrior relies on.
    if (WindowCount() == 0) {
      notFound_ = true;
      return;
    }
    if (!Matches(cursor_ - 1)) continue;
    ++ordinal_;
    const uint16_t number = NumberAt(cursor_ - 1);
    if (number > lastFound_) {
      lastFound_ = number;
      notFound_ = false;
      // The record number in the files: a window starting at 1000 with cursor 5 gives 1004.
      pos_ = static_cast<int32_t>(WindowBase() + cursor_ - 1);
      return;
    }
  }
}

void tHudsonMsgBase::SeekPrior() {
  // Having run off the end, the message where the last seek stopped is itself
  // the one before.
  const bool fromEnd = notFound_;
  notFound_ = false;
  for (;;) {
    // The cursor may stand one past the last record, and stepping back from there is still within
    // the window.
    if (cursor_ > 1 && cursor_ <= WindowCount() + 1) {
      --cursor_;
    } else {
      if (WindowBase() == 0) {
        notFound_ = true;
        return;
      }
      // Steps back a full window, or less near the start: from base 1300 it loads records
      // 300-1299, from base 400 records 0-399. The cursor goes on the last one loaded, which is
      // examined without a further step.
      const uint32_t k = std::min<uint32_t>(WindowBase(), kHudWindowRecords);
      LoadWindow(WindowBase() - k, k);
      cursor_ = WindowCount();
      if (WindowCount() == 0) {
        notFound_ = true;
        return;
      }
    }
    if (!Matches(cursor_ - 1)) continue;
    --ordinal_;
    const uint16_t number = NumberAt(cursor_ - 1);
    if (number < lastFound_ || (fromEnd && number == lastFound_)) {
      lastFound_ = number;
      pos_ = static_cast<int32_t>(WindowBase() + cursor_ - 1);
      return;
    }
  }
}

// --- Reading.

void tHudsonMsgBase::LoadText(const tHudHeader& hdr, std::string& text) {
  text.clear();
  // The count comes from the file as found, so the cap limits one read to 64 blocks, 16384 bytes.
  const size_t blocks = std::min<size_t>(hdr.NumBlocks, kHudTextBlocksMax);
  if (blocks == 0 || !txt_) return;
  std::string bytes;
  // A short read (blocks beyond the end of MSGTXT.BBS) gives what is there.
  (void)ReadUpToAt(*txt_, uint64_t{hdr.StartBlock} * kHudBlockSize, blocks * kHudBlockSize, bytes);
  for (size_t at = 0; at < bytes.size(); at += kHudBlockSize) {
    // The length byte tells how much of the block is text: 300 characters are stored as 255 and
    // 45. The minimum keeps a block cut short by the end of the file within the bytes read.
    const size_t len = static_cast<uint8_t>(bytes[at]);
    text.append(bytes, at + 1, std::min(len, bytes.size() - at - 1));
  }
}

// Points are not kept in the header: a netmail carries them in its text.
void tHudsonMsgBase::ReadPoints() {
  origPoint_ = destPoint_ = 0;
  // Other messages are spared the reading of their text; their points are 0.
  if ((hdr_.MsgAttr & kHudMaNetmail) == 0) return;
  std::string text;
  LoadText(hdr_, text);
  origPoint_ = PointOfText(text, "FMPT");
  destPoint_ = PointOfText(text, "TOPT");
}

// Reads the header at pos_, replacing unsaved changes in hdr_. headerOk_ and headerPos_ record
// which header is held, and UpdateHeader and KillMessage refuse if it isn't the one at pos_.
void tHudsonMsgBase::LoadFields() {
  hdr_ = tHudHeader{};
  headerOk_ = false;
  std::string bytes;
  if (hdrFile_ &&
      ReadRecordAt(*hdrFile_, uint64_t(pos_) * kHudHeaderSize, kHudHeaderSize, bytes) == 0 &&
      DecodeHudHeader(bytes, hdr_)) {
    headerOk_ = true;
    headerPos_ = pos_;
  } else {
    // A failed decode may have filled some fields; cleared, the header has no blocks and so no
    // text.
    hdr_ = tHudHeader{};
  }
  ReadPoints();
}

// Uses the block numbers in hdr_, so the header has to be loaded first.
void tHudsonMsgBase::RewindText() {
  lineOpen_ = false;
  LoadText(hdr_, text_);
  readPos_ = 0;
  endOfText_ = false;
}

char tHudsonMsgBase::ReadChar() {
  if (readPos_ >= text_.size()) {
    endOfText_ = true;
    // The position moves on past the end too, so GetTextPos counts this read as well.
    ++readPos_;
    return 0;
  }
  return text_[readPos_++];
}

void tHudsonMsgBase::SetTextPos(int32_t position) {
  readPos_ = position < 0 ? 0 : static_cast<size_t>(position);
}

// Reads the header from the file on each call, with all that LoadFields replaces; 0 when it can't
// be read.
int32_t tHudsonMsgBase::GetMsgNumber() {
  LoadFields();
  return hdr_.MsgNum;
}

tAddress tHudsonMsgBase::GetOrig() const {
  tAddress addr;
  addr.Zone = hdr_.OrigZone;
  addr.Net = hdr_.OrigNet;
  addr.Node = hdr_.OrigNode;
  addr.Point = origPoint_;
  return addr;
}

tAddress tHudsonMsgBase::GetDest() const {
  tAddress addr;
  addr.Zone = hdr_.DestZone;
  addr.Net = hdr_.DestNet;
  addr.Node = hdr_.DestNode;
  addr.Point = destPoint_;
  return addr;
}

tMsgAttrs tHudsonMsgBase::GetAttrs(tMsgAttrs which) {
  // Deleted, read and export-pending are not in kAttrBits and are added from their own sources
  // below.
  tMsgAttrs attrs = AttrsOfWord(kAttrBits, AttrWord(hdr_));
  if ((hdr_.MsgAttr & kHudMaDeleted) != 0) attrs |= maDeleted;
  if (hdr_.TimesRead > 0) attrs |= maRead;
  if (exportPending_) attrs |= maExportPending;
  return attrs & which;
}

// Changes only the fields in memory; UpdateHeader or WriteMessage stores them. Deletion is not set
// here but by KillMessage, which also corrects the counters.
int16_t tHudsonMsgBase::SetAttrs(tMsgAttrs which, bool on) {
  const uint16_t word = WordWithAttrs(kAttrBits, AttrWord(hdr_), which, on);
  hdr_.MsgAttr = static_cast<uint8_t>(word);
  hdr_.NetAttr = static_cast<uint8_t>(word >> 8);
  if ((which & maRead) != 0) {
    // Each setting counts one more reading and stops at 65535; the sum is an int, so it can't wrap
    // to 0 before the minimum is taken. Clearing forgets the whole count.
    hdr_.TimesRead = on ? static_cast<uint16_t>(std::min(hdr_.TimesRead + 1, 0xFFFF)) : 0;
  }
  if ((which & maExportPending) != 0) exportPending_ = on;
  return 0;
}

}  // namespace kv
