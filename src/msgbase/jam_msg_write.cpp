// Writing a JAM message, and changing or deleting a stored one. A new
// message is appended under the lock in the order text, header, index
// record: the index record is what makes a message visible to readers, so
// it is written only once everything it points to is complete, and a
// failure before it leaves the message invisible rather than damaged.
#include <algorithm>
#include <string>

#include "msgbase/jam_msg.h"
#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "util/strings.h"

namespace kv {

using namespace jam;

namespace {

constexpr size_t kAddressTextMax = 40;
constexpr size_t kPidMax = 40;
constexpr size_t kIdMax = 100;

std::string AddressText(const tAddress& a) {
  std::string text =
      std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
  if (a.Point != 0) text += "." + std::to_string(a.Point);
  if (!a.Domain.empty()) text += "@" + a.Domain;
  return text.substr(0, kAddressTextMax);
}

bool HasNumbers(const tAddress& a) {
  return a.Zone != 0 || a.Net != 0 || a.Node != 0 || a.Point != 0;
}

// What follows the keyword: its separator, colons and blanks trimmed.
std::string_view KludgeData(std::string_view line, size_t keywordLen) {
  std::string_view rest = line.substr(keywordLen);
  while (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
  return rest;
}

uint32_t TypeBit(tAreaKind kind) {
  switch (kind) {
    case akEchomail:
      return kAttrTypeEcho;
    case akNetmail:
      return kAttrTypeNet;
    default:
      return kAttrTypeLocal;
  }
}

}  // namespace

void tJamMsgBase::StartNewMessage() {
  ClearMessage();
  newText_.clear();
  newSubfields_.clear();
  lineOpen_ = false;
  const uint32_t now = NowPacked(platform_);
  date_ = PackedToDateText(now);
  time_ = PackedToTimeText(now).substr(0, 5);
}

int16_t tJamMsgBase::WriteChar(char c) {
  if (c == kCr) {
    lineOpen_ = false;
  } else if (c != '\n') {
    lineOpen_ = true;
  }
  newText_.push_back(c);
  return 0;
}

// A subfield that would make the header's subfields reach their limit is
// left out.
void tJamMsgBase::AddSubfield(uint16_t id, std::string_view data) {
  std::string one;
  EncodeSubfield(id, data, one);
  if (newSubfields_.size() + one.size() >= kSubfieldsMax) return;
  newSubfields_ += one;
}

int16_t tJamMsgBase::WriteControlLine(std::string_view s) {
  if (!s.empty() && s.front() == kCtrlA) s.remove_prefix(1);
  if (StartsWithNoCase(s, "PID")) {
    AddSubfield(sfPid, KludgeData(s, 3).substr(0, kPidMax));
  } else if (StartsWithNoCase(s, "MSGID")) {
    std::string_view id = KludgeData(s, 5).substr(0, kIdMax);
    hdr_.MsgIdCrc = NameCrc(id);
    AddSubfield(sfMsgId, id);
  } else if (StartsWithNoCase(s, "REPLY")) {
    std::string_view id = KludgeData(s, 5).substr(0, kIdMax);
    hdr_.ReplyCrc = NameCrc(id);
    AddSubfield(sfReplyId, id);
  } else if (StartsWithNoCase(s, "INTL") || StartsWithNoCase(s, "TOPT") ||
             StartsWithNoCase(s, "FMPT")) {
    // the addresses are subfields already
  } else if (StartsWithNoCase(s, "TZUTC")) {
    AddSubfield(sfTzUtcInfo, KludgeData(s, 5));
  } else if (StartsWithNoCase(s, "PATH")) {
    AddSubfield(sfPath2D, KludgeData(s, 4));
  } else {
    AddSubfield(sfFtsKludge, s);
  }
  return 0;
}

std::string tJamMsgBase::BuildSubfields() const {
  std::string out = newSubfields_;
  auto add = [&out](uint16_t id, std::string_view data) {
    if (data.empty()) return;
    std::string one;
    EncodeSubfield(id, data, one);
    if (out.size() + one.size() < kSubfieldsMax) out += one;
  };
  add(sfReceiverName, to_);
  add(sfSenderName, from_);
  add((hdr_.Attribute & kAttrFileRequest) != 0 ? sfEnclosedFreq : sfSubject, subject_);
  if (HasNumbers(dest_)) add(sfDAddress, AddressText(dest_));
  if (HasNumbers(orig_)) add(sfOAddress, AddressText(orig_));
  return out;
}

// JAM readers take control lines from the subfields and show the text as
// it is, so a control line written into the text moves into the header.
void tJamMsgBase::MoveControlLines() {
  tControlSplit split = SplitControlLines(newText_);
  for (const std::string& line : split.Lines) (void)WriteControlLine(line);
  newText_ = std::move(split.Text);
}

int16_t tJamMsgBase::WriteMessage() {
  lastError_ = 0;  // the first failure of this step is the one to report
  MoveControlLines();
  if (lineOpen_) newText_ += "\r\n";
  lineOpen_ = false;
  hdr_.Revision = 1;
  hdr_.Attribute =
      (hdr_.Attribute & ~(kAttrTypeLocal | kAttrTypeEcho | kAttrTypeNet)) | TypeBit(AreaKind());
  hdr_.DateProcessed = static_cast<uint32_t>(UnixFromPacked(NowPacked(platform_)));
  hdr_.DateWritten = static_cast<uint32_t>(UnixFromDateTime(MsgDateTime(date_, time_)));
  if (!jhr_ || !jdt_ || !jdx_) return kErrFileNotOpen;
  if (!LockArea()) return kErrAccessDenied;
  uint64_t jdxBefore = 0;
  int16_t rc = jdx_->Size(jdxBefore);
  if (rc == 0) rc = AppendMessage();
  if (rc == 0) {
    ++base_.ActiveMsgs;
    ++base_.ModCounter;
  }
  const bool unlocked = UnlockArea();
  if (rc == 0 && headerUnwritten_) {
    // The message is indexed but its count not stored: its index record goes
    // again, so that the base and the caller's failure agree. Where even that
    // fails, the message stays, and is counted by the next open.
    --base_.ActiveMsgs;
    --base_.ModCounter;
    window_.Reset();
    if (jdx_->Seek(jdxBefore / kIndexRecSize * kIndexRecSize) == 0 && jdx_->Truncate() == 0) {
      return lastError_ != 0 ? lastError_ : kErrDiskWrite;
    }
    ++base_.ActiveMsgs;
    ++base_.ModCounter;
  }
  if (rc != 0) return rc;
  if (!unlocked) return lastError_ != 0 ? lastError_ : kErrAccessDenied;
  newText_.clear();
  newSubfields_.clear();
  return 0;
}

// The headers follow one another in the order of the index, so they are read
// in blocks of many, not one read each.
uint32_t tJamMsgBase::CountActive(std::string_view index) {
  constexpr size_t kHeaderBlock = 256 * 1024;
  uint32_t active = 0;
  std::string block;  // the headers file from blockAt on
  uint64_t blockAt = 0;
  for (size_t at = 0; at + kIndexRecSize <= index.size(); at += kIndexRecSize) {
    tIndexRec rec;
    (void)DecodeIndexRec(index.substr(at, kIndexRecSize), rec);
    if (IsDeletedRec(rec)) continue;
    if (rec.HdrOffset < blockAt || rec.HdrOffset + kFixedHeaderSize > blockAt + block.size()) {
      blockAt = rec.HdrOffset;
      if (ReadAt(*jhr_, blockAt, kHeaderBlock, block) != 0) block.clear();
    }
    const std::string_view bytes =
        std::string_view(block).substr(std::min<size_t>(rec.HdrOffset - blockAt, block.size()));
    jam::tMsgHeader hdr;
    // A header that cannot be read is counted: only a deleted one is not.
    if (!DecodeMsgHeader(bytes, hdr) || (hdr.Attribute & kAttrDeleted) == 0) ++active;
  }
  return active;
}

// A writer killed after it indexed a message and before it stored the base
// header leaves ActiveMsgs one short. The index tells: when the messages it
// does not mark deleted are not ActiveMsgs, the headers are read, and a count
// that still differs is stored under the lock. A base whose index agrees (no
// message deleted, the usual case) costs one read of the index.
int16_t tJamMsgBase::RepairCount() {
  std::string index;
  uint64_t size = 0;
  if (int16_t rc = jdx_->Size(size); rc != 0) return rc;
  if (size / kIndexRecSize == base_.ActiveMsgs) return 0;
  if (int16_t rc = ReadAt(*jdx_, 0, static_cast<size_t>(size), index); rc != 0) return rc;
  uint32_t plain = 0;
  for (size_t at = 0; at + kIndexRecSize <= index.size(); at += kIndexRecSize) {
    tIndexRec rec;
    (void)DecodeIndexRec(std::string_view(index).substr(at, kIndexRecSize), rec);
    if (!IsDeletedRec(rec)) ++plain;
  }
  if (plain == base_.ActiveMsgs || CountActive(index) == base_.ActiveMsgs) return 0;
  if (!LockArea()) return kErrAccessDenied;
  // Again under the lock: another writer may have been at it.
  int16_t rc = jdx_->Size(size);
  if (rc == 0) rc = ReadAt(*jdx_, 0, static_cast<size_t>(size), index);
  if (rc != 0) {
    (void)UnlockArea();
    return rc;
  }
  base_.ActiveMsgs = CountActive(index);
  return UnlockArea() ? 0 : kErrDiskWrite;
}

// Under the lock: text, header, index record, each at the current end of
// its file. Sizes are taken now, as other programs append too.
int16_t tJamMsgBase::AppendMessage() {
  uint64_t jdtSize = 0, jhrSize = 0, jdxSize = 0;
  if (int16_t rc = jdt_->Size(jdtSize); rc != 0) return rc;
  if (int16_t rc = jhr_->Size(jhrSize); rc != 0) return rc;
  if (int16_t rc = jdx_->Size(jdxSize); rc != 0) return rc;
  if (jdtSize + newText_.size() > UINT32_MAX ||
      jhrSize + kFixedHeaderSize + kSubfieldsMax > INT32_MAX) {
    return kErrDiskWrite;  // offsets of the format are 32-bit
  }
  const uint32_t records = static_cast<uint32_t>(jdxSize / kIndexRecSize);
  // Others may have filled the numbers since the open.
  if (int64_t{records} + base_.BaseMsgNum > kMaxMsgNumber) {
    return KeepFirstFailure(lastError_, kErrNumbersExhausted);
  }
  hdr_.TxtOffset = static_cast<uint32_t>(jdtSize);
  hdr_.TxtLen = static_cast<uint32_t>(newText_.size());
  hdr_.MessageNumber = records + base_.BaseMsgNum;
  // Through a handle of its own, closed at once: a close is where a network
  // file system reports a write that did not reach the disk.
  if (int16_t rc = WriteBlockAt(platform_, FileName(".jdt"), newText_, hdr_.TxtOffset); rc != 0) {
    return KeepFirstFailure(lastError_, rc);
  }
  const std::string subfields = BuildSubfields();
  hdr_.SubfieldLen = static_cast<uint32_t>(subfields.size());
  std::string header;
  EncodeMsgHeader(hdr_, header);
  header += subfields;
  if (int16_t rc = WriteAt(*jhr_, jhrSize, header); rc != 0) return rc;
  tIndexRec rec{NameCrc(to_), static_cast<uint32_t>(jhrSize)};
  std::string index;
  EncodeIndexRec(rec, index);
  // After the last whole record: a cut-off record left by a crash is replaced.
  if (int16_t rc = WriteAt(*jdx_, uint64_t{records} * kIndexRecSize, index); rc != 0) return rc;
  hdrLoaded_ = true;
  hdrOffset_ = static_cast<uint32_t>(jhrSize);
  current_ = static_cast<int32_t>(hdr_.MessageNumber);
  return 0;
}

int16_t tJamMsgBase::AddReply(int32_t number) {
  lastError_ = 0;  // the first failure of this step is the one to report
  if (hdr_.Reply1st == 0 || hdr_.Reply1st == static_cast<uint32_t>(number)) {
    return SetNextReply(number);
  }
  if (!LockArea()) return KeepFirstFailure(lastError_, kErrAccessDenied);
  const int16_t rc = AppendToReplyChain(number);
  const bool unlocked = UnlockArea();
  if (rc != 0) return rc;
  return unlocked ? int16_t{0} : (lastError_ != 0 ? lastError_ : kErrAccessDenied);
}

// Under the lock: walks the answers from Reply1st and names the new one in
// the ReplyNext of the last. A first answer that is gone gives its place in
// Reply1st to the new one; a chain that loops or is longer than the base ends
// where the walk stops.
int16_t tJamMsgBase::AppendToReplyChain(int32_t number) {
  uint32_t at = hdr_.Reply1st;
  uint32_t lastOffset = 0;
  jam::tMsgHeader last;
  bool found = false;
  const uint32_t steps = IndexCount();
  for (uint32_t step = 0; at != 0 && step <= steps; ++step) {
    tIndexRec rec;
    std::string bytes;
    jam::tMsgHeader answer;
    if (!IndexRecord(static_cast<int32_t>(at), rec) || IsDeletedRec(rec) ||
        ReadAt(*jhr_, rec.HdrOffset, kFixedHeaderSize, bytes) != 0 ||
        !DecodeMsgHeader(bytes, answer)) {
      break;
    }
    last = answer;
    lastOffset = rec.HdrOffset;
    found = true;
    if (answer.ReplyNext == static_cast<uint32_t>(number)) return 0;
    at = answer.ReplyNext;
  }
  if (!found) return SetNextReply(number);
  last.ReplyNext = static_cast<uint32_t>(number);
  std::string bytes;
  EncodeMsgHeader(last, bytes);
  const int16_t rc = WriteAt(*jhr_, lastOffset, bytes);
  // The answer may be the message this object holds.
  if (rc == 0 && hdrLoaded_ && hdrOffset_ == lastOffset) hdr_.ReplyNext = last.ReplyNext;
  return rc;
}

// Only the 76 fixed bytes: the subfields stay as they are.
int16_t tJamMsgBase::UpdateHeader() {
  lastError_ = 0;  // the first failure of this step is the one to report
  if (!hdrLoaded_ || !jhr_) return kErrDiskRead;
  if (!LockArea()) return KeepFirstFailure(lastError_, kErrAccessDenied);
  std::string bytes;
  EncodeMsgHeader(hdr_, bytes);
  const int16_t rc = WriteAt(*jhr_, hdrOffset_, bytes);
  const bool unlocked = UnlockArea();
  if (rc != 0) return rc;
  return unlocked ? int16_t{0} : (lastError_ != 0 ? lastError_ : kErrAccessDenied);
}

// Marks the header and the index record deleted. Only that one index record
// is written: other records near it may have changed since they were read.
int16_t tJamMsgBase::KillMessage() {
  lastError_ = 0;  // the first failure of this step is the one to report
  if (!hdrLoaded_ || !jdx_) return kErrDiskRead;
  if ((hdr_.Attribute & kAttrDeleted) != 0) return 0;
  if (!LockArea()) return KeepFirstFailure(lastError_, kErrAccessDenied);
  const uint32_t attribute = hdr_.Attribute;
  hdr_.Attribute |= kAttrDeleted;
  int16_t rc = UpdateHeader();
  const int64_t r = static_cast<int64_t>(current_) - base_.BaseMsgNum;
  if (rc == 0 && r >= 0) {
    const tIndexRec deleted{kNoCrc, kDeletedOffset};
    std::string bytes;
    EncodeIndexRec(deleted, bytes);
    rc = WriteAt(*jdx_, static_cast<uint64_t>(r) * kIndexRecSize, bytes);
    if (rc == 0) window_.Put(static_cast<uint64_t>(r), deleted);
  }
  if (rc == 0) {
    if (base_.ActiveMsgs > 0) --base_.ActiveMsgs;
    ++base_.ModCounter;
  } else {
    hdr_.Attribute = attribute;
  }
  const bool unlocked = UnlockArea();
  if (rc != 0) return rc;
  return unlocked ? int16_t{0} : (lastError_ != 0 ? lastError_ : kErrAccessDenied);
}

}  // namespace kv
