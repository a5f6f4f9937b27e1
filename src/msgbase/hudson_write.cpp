// Writing a Hudson base: new messages, header changes, deletions, counters.
#include <algorithm>

#include "msgbase/hudson_msg.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "util/le.h"
#include "util/strings.h"

namespace kv {

namespace {

// WriteRecords puts these names into the addressee index in place of the real one; the header
// record keeps the addressee in both cases.
constexpr const char* kReceivedName = "* Received *";
constexpr const char* kDeletedName = "* Deleted *";
constexpr const char* kBlank = "* Blank *";

// Stops at 65535, so one more message cannot wrap the count round to 0.
uint16_t Plus(uint16_t count) { return count == 0xFFFF ? count : static_cast<uint16_t>(count + 1); }
// A counter that is already 0 disagrees with the base; it stays 0 rather
// than turn into 65535.
uint16_t Minus(uint16_t count) { return count == 0 ? count : static_cast<uint16_t>(count - 1); }

}  // namespace

void tHudsonMsgBase::StartNewMessage() {
  text_.clear();
  readPos_ = 0;
  hdr_ = tHudHeader{};
  hdr_.Time = "00:00";
  hdr_.Date = "00-00-00";
  hdr_.To = hdr_.From = hdr_.Subject = kBlank;
  // A new message waits for the mail tosser: without the unmoved-outgoing bit
  // of its board's kind a Hudson tosser takes it as sent and never exports it.
  exportPending_ = true;
  lastWasCr_ = true;
  headerOk_ = false;
}

int16_t tHudsonMsgBase::WriteChar(char c) {
  // A full text buffer drops what comes.
  if (text_.size() >= kHudTextMax) return 0;
  // WriteMessage adds a CR if the last line is still open. A line feed or soft CR leaves the flag
  // as it was, so a text ending in CR LF counts as closed.
  if (c == kCr) {
    lastWasCr_ = true;
  } else if (c != '\n' && static_cast<unsigned char>(c) != kSoftCr) {
    lastWasCr_ = false;
  }
  text_.push_back(c);
  return 0;
}

int16_t tHudsonMsgBase::SetDest(const tAddress& addr) {
  hdr_.DestZone = static_cast<uint8_t>(addr.Zone);
  hdr_.DestNet = addr.Net;
  hdr_.DestNode = addr.Node;
  destPoint_ = addr.Point;
  if (addr.Point != 0 && AreaKind() == akNetmail) {
    return WriteLine(PointLine("TOPT", addr.Point));
  }
  return 0;
}

int16_t tHudsonMsgBase::SetOrig(const tAddress& addr) {
  hdr_.OrigZone = static_cast<uint8_t>(addr.Zone);
  hdr_.OrigNet = addr.Net;
  hdr_.OrigNode = addr.Node;
  origPoint_ = addr.Point;
  if (addr.Point != 0 && AreaKind() == akNetmail) {
    return WriteLine(PointLine("FMPT", addr.Point));
  }
  return 0;
}

int16_t tHudsonMsgBase::SetFrom(std::string_view name) {
  hdr_.From = std::string(name.substr(0, kHudNameMax));
  return 0;
}

int16_t tHudsonMsgBase::SetTo(std::string_view name) {
  hdr_.To = std::string(name.substr(0, kHudNameMax));
  return 0;
}

int16_t tHudsonMsgBase::SetSubject(std::string_view subject) {
  hdr_.Subject = std::string(subject.substr(0, kHudSubjectMax));
  return 0;
}

int16_t tHudsonMsgBase::SetCost(uint16_t cost) {
  hdr_.Cost = cost;
  return 0;
}

int16_t tHudsonMsgBase::SetReplyTo(int32_t number) {
  // The record has 16 bits for a message number; higher bits are dropped.
  hdr_.ReplyTo = static_cast<uint16_t>(number);
  return 0;
}

int16_t tHudsonMsgBase::SetNextReply(int32_t number) {
  hdr_.NextReply = static_cast<uint16_t>(number);
  return 0;
}

int16_t tHudsonMsgBase::SetDate(std::string_view date) {
  // Padding to eight characters makes positions 2 and 5 exist even for a short or empty date;
  // whatever separators came in are then replaced.
  std::string text = PadLeft(date, '0', 8);
  text[2] = '-';
  text[5] = '-';
  hdr_.Date = text;
  return 0;
}

int16_t tHudsonMsgBase::SetTime(std::string_view time) {
  // "9.30" is padded to "09.30" and becomes "09:30".
  std::string text = PadLeft(time, '0', 5);
  text[2] = ':';
  hdr_.Time = text;
  return 0;
}

// The text in 256-byte blocks: a length byte and up to 255 bytes each; an
// empty text is one empty block.
std::string tHudsonMsgBase::TextBlocks() const {
  std::string out;
  size_t at = 0;
  // 300 bytes give one block of 255 and one of 45 with 210 zeros behind. The test stands at the
  // end so that an empty text still yields a block, which agrees with the minimum of 1 for
  // NumBlocks in WriteMessage.
  do {
    const size_t len = std::min(kHudBlockText, text_.size() - at);
    PutU8(out, static_cast<uint8_t>(len));
    out.append(text_, at, len);
    out.append(kHudBlockText - len, '\0');
    at += len;
  } while (at < text_.size());
  return out;
}

// The number after the highest in use. The last header counts as well as the
// counters, so counters that fell behind do not hand out a number twice.
uint16_t tHudsonMsgBase::NextNumber(uint64_t headerRecords) {
  // The result is 0 when the numbers are used up: 65533 gives 65534, the last one handed out, and
  // 65534 gives 0. If the last header cannot be read or decoded, the counters alone decide.
  uint16_t highest = infoCopy_.High;
  std::string bytes;
  tHudHeader last;
  if (headerRecords > 0 &&
      ReadRecordAt(*hdrFile_, (headerRecords - 1) * kHudHeaderSize, kHudHeaderSize, bytes) == 0 &&
      DecodeHudHeader(bytes, last)) {
    highest = std::max(highest, last.MsgNum);
  }
  // FFFF marks a deleted message in the index.
  return highest >= kHudDeletedNumber - 1 ? uint16_t{0} : static_cast<uint16_t>(highest + 1);
}

// The sizes are byte lengths in the order of the list below, which has to match the list in
// AppendLocked. The cut is made at the current position, so it is skipped when the seek fails.
void tHudsonMsgBase::Rollback(const uint64_t (&sizes)[4]) {
  tFile* files[] = {hdrFile_.get(), toIdx_.get(), idx_.get(), txt_.get()};
  for (int i = 0; i < 4; ++i) {
    if (files[i]->Seek(sizes[i]) == 0) (void)files[i]->Truncate();
  }
}

// Each file once more opened and closed, as other programs on the base expect
// of a writer: the close makes the system write its buffers and the entries.
int16_t tHudsonMsgBase::FlushFiles() {
  for (const char* name :
       {"MSGINFO.BBS", "MSGTXT.BBS", "MSGHDR.BBS", "MSGTOIDX.BBS", "MSGIDX.BBS"}) {
    std::unique_ptr<tFile> dup;
    int16_t rc = OpenRetried(platform_, FileName(name), omRead, dup);
    if (rc == 0) rc = dup->Close();
    // An error here makes AppendLocked take the whole message back.
    if (rc != 0) return rc;
  }
  return 0;
}

int16_t tHudsonMsgBase::WriteRecords(uint32_t position, const tHudHeader& hdr) {
  std::string header, toIdx, idx;
  EncodeHudHeader(hdr, header);
  const bool deleted = (hdr.MsgAttr & kHudMaDeleted) != 0;
  const bool received = (hdr.MsgAttr & kHudMaReceived) != 0;
  EncodeHudToIdx(deleted    ? kDeletedName
                 : received ? kReceivedName
                            : std::string_view(hdr.To),
                 toIdx);
  EncodeHudIdx({deleted ? kHudDeletedNumber : hdr.MsgNum, hdr.Board}, idx);
  int16_t rc = WriteAt(*hdrFile_, uint64_t{position} * kHudHeaderSize, header);
  if (rc == 0) rc = WriteAt(*toIdx_, uint64_t{position} * kHudToIdxSize, toIdx);
  if (rc == 0) rc = WriteAt(*idx_, uint64_t{position} * kHudIdxSize, idx);
  return rc;
}

// Under the lock, before an append: what an append that was stopped (a
// killed writer) left is put right. Header and addressee records beyond the
// index are a message whose index record was never written: they go (its
// text blocks stay unused behind the others). A last message whose number is
// above MSGINFO.BBS's highest lost the counts its writer was about to store:
// they are stored now. Only that one append can be missing from them, as
// every writer repairs before it appends.
int16_t tHudsonMsgBase::RepairLocked(uint64_t (&sizes)[4]) {
  const uint64_t indexed = sizes[2] / kHudIdxSize;
  tFile* cut[] = {hdrFile_.get(), toIdx_.get()};
  const uint64_t recordSizes[] = {kHudHeaderSize, kHudToIdxSize};
  for (int i = 0; i < 2; ++i) {
    if (sizes[i] / recordSizes[i] <= indexed) continue;
    sizes[i] = indexed * recordSizes[i];
    int16_t rc = cut[i]->Seek(sizes[i]);
    if (rc == 0) rc = cut[i]->Truncate();
    if (rc != 0) return rc;
  }
  std::string bytes;
  tHudHeader last;
  if (indexed == 0 ||
      ReadRecordAt(*hdrFile_, (indexed - 1) * kHudHeaderSize, kHudHeaderSize, bytes) != 0 ||
      !DecodeHudHeader(bytes, last) || last.MsgNum <= infoCopy_.High) {
    return 0;
  }
  infoCopy_.High = last.MsgNum;
  if ((last.MsgAttr & kHudMaDeleted) == 0 && last.Board >= 1 && last.Board <= kHudBoards) {
    infoCopy_.Active = Plus(infoCopy_.Active);
    infoCopy_.BoardActive[last.Board - 1] = Plus(infoCopy_.BoardActive[last.Board - 1]);
  }
  return WriteInfo();
}

// Under the lock: the message goes behind the last record of each file, and
// the counters in memory count it once it is wholly there.
int16_t tHudsonMsgBase::RecordSizes(uint64_t (&sizes)[4]) {
  tFile* files[] = {hdrFile_.get(), toIdx_.get(), idx_.get(), txt_.get()};
  for (int i = 0; i < 4; ++i) {
    if (int16_t rc = files[i]->Size(sizes[i]); rc != 0) return rc;
  }
  return 0;
}

// What RepairLocked puts right, looked at without the lock.
bool tHudsonMsgBase::AppendStopped() {
  uint64_t sizes[4] = {};
  if (RecordSizes(sizes) != 0) return false;
  const uint64_t indexed = sizes[2] / kHudIdxSize;
  if (sizes[0] / kHudHeaderSize > indexed || sizes[1] / kHudToIdxSize > indexed) return true;
  std::string bytes;
  tHudHeader last;
  return indexed > 0 &&
         ReadRecordAt(*hdrFile_, (indexed - 1) * kHudHeaderSize, kHudHeaderSize, bytes) == 0 &&
         DecodeHudHeader(bytes, last) && last.MsgNum > infoCopy_.High;
}

int16_t tHudsonMsgBase::AppendLocked(const tHudHeader& hdr, uint32_t& position) {
  uint64_t sizes[4] = {};
  if (int16_t rc = RecordSizes(sizes); rc != 0) return rc;
  if (int16_t rc = RepairLocked(sizes); rc != 0) return rc;
  const uint64_t records = sizes[0] / kHudHeaderSize;
  const uint64_t blocks = sizes[3] / kHudBlockSize;
  if (blocks > kHudTextFileBlocksMax) return kHudErrTextFull;
  const uint16_t number = NextNumber(records);
  if (number == 0) return kHudErrNumbersFull;

  tHudHeader stored = hdr;
  stored.MsgNum = number;
  stored.StartBlock = static_cast<uint16_t>(blocks);
  position = static_cast<uint32_t>(records);
  // The text first and the index record last: a message is there once its
  // index record is, and then whole (RepairLocked).
  int16_t rc = WriteAt(*txt_, blocks * kHudBlockSize, TextBlocks());
  if (rc == 0) rc = WriteRecords(position, stored);
  if (rc == 0) {
    infoCopy_.High = number;
    infoCopy_.Active = Plus(infoCopy_.Active);
    infoCopy_.BoardActive[board_ - 1] = Plus(infoCopy_.BoardActive[board_ - 1]);
    rc = WriteInfo();
  }
  if (rc == 0) rc = FlushFiles();
  if (rc != 0) {
    Rollback(sizes);
    return rc;
  }
  hdr_ = stored;
  return 0;
}

int16_t tHudsonMsgBase::WriteMessage() {
  if (!open_) return kErrFileNotOpen;
  uint64_t textSize = 0;
  if (int16_t rc = txt_->Size(textSize); rc != 0) return rc;
  if (textSize / kHudBlockSize > kHudTextFileBlocksMax) return kHudErrTextFull;
  if (!lastWasCr_) (void)WriteChar(kCr);
  hdr_.NumBlocks = static_cast<uint16_t>(
      std::max<size_t>(1, (text_.size() + kHudBlockText - 1) / kHudBlockText));
  hdr_.MsgAttr &= static_cast<uint8_t>(~(kHudMaNetPending | kHudMaNetmail | kHudMaEchoPending));
  if (AreaKind() == akEchomail && exportPending_) hdr_.MsgAttr |= kHudMaEchoPending;
  if (AreaKind() == akNetmail) {
    hdr_.MsgAttr |= kHudMaNetmail;
    if (exportPending_) hdr_.MsgAttr |= kHudMaNetPending;
  }
  hdr_.Board = static_cast<uint8_t>(board_);
  hdr_.TimesRead = 0;

  const bool took = !locked_;
  if (took && !LockArea()) return kHudErrLock;
  const tHudInfo saved = infoCopy_;
  uint32_t position = 0;
  if (int16_t rc = AppendLocked(hdr_, position); rc != 0) {
    // Nothing of the message stays, and neither do its counts.
    infoCopy_ = saved;
    (void)WriteInfo();
    if (took) DropLock();
    return rc;
  }
  if (took && !UnlockArea()) return kHudErrLock;
  pos_ = static_cast<int32_t>(position);
  headerOk_ = true;
  headerPos_ = pos_;
  notFound_ = false;
  return 0;
}

int16_t tHudsonMsgBase::UpdateHeader() {
  if (!open_) return kErrFileNotOpen;
  // SetPosition moves pos_ without reading a header. Without this test the header of one message
  // could be written over that of another.
  if (!headerOk_ || headerPos_ != pos_) return kHudErrNoMessage;
  return WriteRecords(static_cast<uint32_t>(pos_), hdr_);
}

int16_t tHudsonMsgBase::KillLocked() {
  // All three old records are read before the first write, so that a failure halfway can restore
  // them.
  std::string oldHeader, oldToIdx, oldIdx;
  const uint64_t at = static_cast<uint64_t>(pos_);
  int16_t rc = ReadRecordAt(*hdrFile_, at * kHudHeaderSize, kHudHeaderSize, oldHeader);
  if (rc == 0) rc = ReadRecordAt(*toIdx_, at * kHudToIdxSize, kHudToIdxSize, oldToIdx);
  if (rc == 0) rc = ReadRecordAt(*idx_, at * kHudIdxSize, kHudIdxSize, oldIdx);
  tHudHeader stored;
  if (rc == 0 && !DecodeHudHeader(oldHeader, stored)) rc = kErrDiskRead;
  if (rc != 0) return rc;
  const uint8_t board = hdr_.Board;
  // A message already marked in the file is not counted down a second time. The range test keeps
  // the index into BoardActive within bounds.
  if ((stored.MsgAttr & kHudMaDeleted) == 0 && stored.Board >= 1 && stored.Board <= kHudBoards) {
    infoCopy_.Active = Minus(infoCopy_.Active);
    infoCopy_.BoardActive[stored.Board - 1] = Minus(infoCopy_.BoardActive[stored.Board - 1]);
  }
  stored.MsgAttr |= kHudMaDeleted;
  stored.Board = board;
  rc = WriteRecords(static_cast<uint32_t>(pos_), stored);
  if (rc == 0) rc = WriteInfo();
  if (rc != 0) {
    // The message stays as it was.
    (void)WriteAt(*hdrFile_, at * kHudHeaderSize, oldHeader);
    (void)WriteAt(*toIdx_, at * kHudToIdxSize, oldToIdx);
    (void)WriteAt(*idx_, at * kHudIdxSize, oldIdx);
    return rc;
  }
  hdr_ = stored;
  return 0;
}

// Marks the current message as deleted in its three records and lowers the counters; its text
// blocks stay where they are.
int16_t tHudsonMsgBase::KillMessage() {
  if (!open_) return kErrFileNotOpen;
  if (!headerOk_ || headerPos_ != pos_) return kHudErrNoMessage;
  const bool took = !locked_;
  if (took && !LockArea()) return kHudErrLock;
  const tHudInfo saved = infoCopy_;
  if (int16_t rc = KillLocked(); rc != 0) {
    infoCopy_ = saved;
    (void)WriteInfo();
    if (took) DropLock();
    return rc;
  }
  if (took && !UnlockArea()) return kHudErrLock;
  return 0;
}

// --- Counters and last-read words, read from the files each time.

int32_t tHudsonMsgBase::GetMessageCount() {
  if (!BoardValid()) return 0;
  std::unique_ptr<tFile> file;
  if (OpenRetried(platform_, FileName("MsgInfo.Bbs"), omRead, file) != 0) return 0;
  std::string bytes;
  // The board number counts from 1: the word of board 1 is at byte 6, that of board 200 at byte
  // 404. The file is opened here, so the area need not be open.
  const int16_t rc = ReadRecordAt(*file, 4 + 2 * uint64_t{board_}, 2, bytes);
  (void)file->Close();
  return rc == 0 ? tLeReader(bytes).GetU16() : 0;
}

int32_t tHudsonMsgBase::GetLastRead() {
  if (!BoardValid()) return 0;
  std::unique_ptr<tFile> file;
  if (OpenRetried(platform_, FileName("LASTREAD.BBS"), omRead, file) != 0) return 0;
  std::string bytes;
  // Board 1 is at byte 0, board 200 at byte 398. A result of 0 can also mean that the file could
  // not be opened or read.
  const int16_t rc = ReadRecordAt(*file, 2 * uint64_t{board_ - 1u}, 2, bytes);
  (void)file->Close();
  return rc == 0 ? tLeReader(bytes).GetU16() : 0;
}

int16_t tHudsonMsgBase::SetLastRead(int32_t number) {
  if (!BoardValid()) return kHudErrBoard;
  std::unique_ptr<tFile> file;
  int16_t rc = OpenRetried(platform_, FileName("LASTREAD.BBS"), omOpenOrCreate, file);
  if (rc != 0) return rc;
  uint64_t size = 0;
  rc = file->Size(size);
  // A new or short file is first filled with zeros to its full length, so boards without an entry
  // read as 0.
  if (rc == 0 && size < kHudLastReadSize) {
    rc = WriteAt(*file, size, std::string(kHudLastReadSize - size, '\0'));
  }
  std::string word;
  PutU16(word, static_cast<uint16_t>(number));
  if (rc == 0) rc = WriteAt(*file, 2 * uint64_t{board_ - 1u}, word);
  const int16_t closeRc = file->Close();
  return rc != 0 ? rc : closeRc;
}

}  // namespace kv
