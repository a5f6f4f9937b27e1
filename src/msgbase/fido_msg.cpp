/*
 * Finds which message numbers exist in a directory, moves a cursor over them, and reads and writes
 * the header fields and text of one open message file. OpenArea fills a bitmap from the directory
 * listing; the seeks consult only that map and set current_ without opening a file, so LoadFields
 * must follow before the field getters mean anything. StartNewMessage puts a temporary file behind
 * the same file_, so the same setters serve stored and new messages. Writes pass through WriteAt,
 * and the first failure stays in writeError_, where UpdateHeader and WriteMessage pick it up.
 */
#include "msgbase/fido_msg.h"

#include <algorithm>
#include <bit>

#include "msgbase/fido_layout.h"
#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "platform/dos_path.h"
#include "util/le.h"

namespace kv {

using namespace fido;

namespace {

// The attributes the header's attribute word keeps, and their FTS-0001 bits.
constexpr tAttrBit kAttrBits[] = {
    {maPrivate, kAttrPrivate},
    {maCrash, kAttrCrash},
    {maReceived, kAttrReceived},
    {maSent, kAttrSent},
    {maFileAttached, kAttrFileAttached},
    {maKillSent, kAttrKillSent},
    {maLocal, kAttrLocal},
    {maHold, kAttrHold},
    {maFileRequest, kAttrFileRequest},
    {maReceiptRequest, kAttrReceiptRequest},
    {maIsReceipt, kAttrIsReceipt},
    {maAuditRequest, kAttrAuditRequest},
};
constexpr tMsgAttrs kWordAttrs = MappedAttrs(kAttrBits);

}  // namespace

tFidoMsgBase::tFidoMsgBase(tPlatform& platform)
    : tFormatBase(platform, kFmtFido), file_(platform) {}

// A new message that never reached WriteMessage goes with the object: its temporary file is closed
// and removed.
tFidoMsgBase::~tFidoMsgBase() { CloseMessageFile(); }

std::string tFidoMsgBase::MessageName(int32_t number) const {
  // Lower case: mail tossers on case-sensitive hosts look for "N.msg".
  return areaDir_ + std::to_string(number) + ".msg";
}

bool tFidoMsgBase::Present(int32_t number) const {
  if (number < 1 || number > kFidoMaxNumber) return false;
  // Message 13 is bit 5 of byte 1. The range check above also keeps the index inside the map, as
  // 65535 falls in byte 8191.
  return (map_[static_cast<size_t>(number) / 8] >> (number % 8)) & 1;
}

void tFidoMsgBase::Mark(int32_t number, bool present) {
  if (number < 1 || number > kFidoMaxNumber) return;
  uint8_t bit = static_cast<uint8_t>(1u << (number % 8));
  uint8_t& byte = map_[static_cast<size_t>(number) / 8];
  byte = present ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void tFidoMsgBase::SetAreaPath(std::string_view path) {
  // The trailing separator lets file names be appended directly. Paths are cut at 110 characters.
  areaDir_ = AddBackslash(path.substr(0, 110));
}

int16_t tFidoMsgBase::OpenArea() {
  // The map is a snapshot: a message another program adds later stays unseen by the seeks until
  // the next Rescan.
  Rescan();
  return AreaExists() ? int16_t{0} : kErrAreaMissing;
}

int16_t tFidoMsgBase::CreateArea(uint16_t, uint16_t) {
  return MakePath(platform_, areaDir_) ? int16_t{0} : kErrAreaNotCreated;
}

bool tFidoMsgBase::AreaExists() { return DirectoryExists(platform_, areaDir_); }

// Only names of decimal digits and ".msg" count; anything else in the
// directory (temporary files, "abc.msg", "0.msg") is not a message.
void tFidoMsgBase::Rescan() {
  map_.fill(0);
  for (const tDirEntry& entry : platform_.FindFiles(areaDir_ + "*.msg", saFiles)) {
    std::string_view name = entry.Name;
    size_t dot = name.find('.');
    // Five digits are enough for 65535, and the limit keeps the sum below from overflowing.
    if (dot == 0 || dot == std::string_view::npos || dot > 5) continue;
    // The extension must be exactly three characters, so a longer one that the pattern lets
    // through is refused.
    if (name.size() != dot + 4) continue;
    int32_t number = 0;
    bool digits = true;
    for (char c : name.substr(0, dot)) {
      if (c < '0' || c > '9') digits = false;
      number = number * 10 + (c - '0');
    }
    // Mark ignores numbers out of range, so 0.msg and 70000.msg leave no bit.
    if (digits) Mark(number, true);
  }
}

void tFidoMsgBase::CloseMessageFile() {
  (void)file_.Close();
  // Must come after the close, since some systems refuse to remove a file that is still open.
  DropPendingTemp();
}

void tFidoMsgBase::DropPendingTemp() {
  // WriteMessage clears the flag once the temporary file has its final name or is gone, so a
  // stored message is not touched here.
  if (!newPending_) return;
  newPending_ = false;
  (void)platform_.Remove(tempName_);
}

// --- Header fields in the open file.

std::string tFidoMsgBase::ReadHeaderText(uint32_t offset, size_t width) {
  if (!file_.IsOpen()) return {};
  std::string text(width, '\0');
  size_t got = 0;
  file_.Seek(offset);
  if (file_.Read(text.data(), width, got) != 0) return {};
  // A file shorter than the field gives only the bytes it has, and the text then ends at its first
  // NUL, if there is one.
  text.resize(got);
  return text.substr(0, text.find('\0'));
}

uint16_t tFidoMsgBase::ReadWord(uint32_t offset) {
  if (!file_.IsOpen()) return 0;
  char bytes[2];
  size_t got = 0;
  file_.Seek(offset);
  if (file_.Read(bytes, 2, got) != 0 || got != 2) return 0;
  tLeReader reader(std::string_view(bytes, 2));
  return reader.GetU16();
}

int16_t tFidoMsgBase::Kept(int16_t rc) {
  // Later failures do not replace the first, and a later success does not clear it; the caller
  // still gets the result of its own write.
  if (writeError_ == 0) writeError_ = rc;
  return rc;
}

int16_t tFidoMsgBase::WriteAt(uint32_t offset, std::string_view bytes) {
  if (!file_.IsOpen()) return Kept(kErrFileNotOpen);
  file_.Seek(offset);
  return Kept(file_.Write(bytes));
}

int16_t tFidoMsgBase::WriteWord(uint32_t offset, uint16_t value) {
  std::string bytes;
  PutU16(bytes, value);
  return WriteAt(offset, bytes);
}

int16_t tFidoMsgBase::WriteHeaderText(uint32_t offset, std::string_view text, size_t maxLen) {
  // A 40-character name is cut to 35, which with its NUL fills the 36-byte field and stops just
  // short of the next one.
  std::string bytes(text.substr(0, maxLen));
  bytes.push_back('\0');
  return WriteAt(offset, bytes);
}

int16_t tFidoMsgBase::SetFrom(std::string_view name) {
  return WriteHeaderText(kOffFrom, name, kNameMax);
}
int16_t tFidoMsgBase::SetTo(std::string_view name) {
  return WriteHeaderText(kOffTo, name, kNameMax);
}
int16_t tFidoMsgBase::SetSubject(std::string_view subject) {
  return WriteHeaderText(kOffSubject, subject, kSubjectMax);
}
int16_t tFidoMsgBase::SetCost(uint16_t cost) { return WriteWord(kOffCost, cost); }
int16_t tFidoMsgBase::SetReplyTo(int32_t number) {
  return WriteWord(kOffReplyTo, static_cast<uint16_t>(number));
}
int16_t tFidoMsgBase::SetNextReply(int32_t number) {
  return WriteWord(kOffNextReply, static_cast<uint16_t>(number));
}

std::string tFidoMsgBase::GetFrom() { return ReadHeaderText(kOffFrom, kNameMax); }
std::string tFidoMsgBase::GetTo() { return ReadHeaderText(kOffTo, kNameMax); }
std::string tFidoMsgBase::GetSubject() { return ReadHeaderText(kOffSubject, kSubjectMax); }
uint16_t tFidoMsgBase::GetCost() { return ReadWord(kOffCost); }
int32_t tFidoMsgBase::GetReplyTo() { return ReadWord(kOffReplyTo); }
int32_t tFidoMsgBase::GetNextReply() { return ReadWord(kOffNextReply); }

// Read is the times-read word; deleted means N.msg is gone; export pending is
// not kept, so a tosser may always export.
tMsgAttrs tFidoMsgBase::GetAttrs(tMsgAttrs which) {
  // Starts with the bit that is reported whenever asked for; the final mask removes it for callers
  // who did not ask.
  tMsgAttrs attrs = maExportPending;
  if ((which & kWordAttrs) != 0) attrs |= AttrsOfWord(kAttrBits, ReadWord(kOffAttr));
  if ((which & maRead) != 0 && ReadWord(kOffTimesRead) != 0) attrs |= maRead;
  // Asks the disk and not the map, since another program may have removed the file after the scan.
  if ((which & maDeleted) != 0 && !PathExists(platform_, MessageName(current_))) attrs |= maDeleted;
  return attrs & which;
}

int16_t tFidoMsgBase::SetAttrs(tMsgAttrs which, bool on) {
  if ((which & kWordAttrs) != 0) {
    const uint32_t word = WordWithAttrs(kAttrBits, ReadWord(kOffAttr), which, on);
    if (int16_t rc = WriteWord(kOffAttr, static_cast<uint16_t>(word)); rc != 0) return rc;
  }
  if ((which & maRead) != 0) {
    const uint16_t timesRead = ReadWord(kOffTimesRead);
    // Setting keeps a count above 1, so 7 stays 7 and 0 becomes 1; clearing loses the count.
    return WriteWord(kOffTimesRead, on ? std::max<uint16_t>(timesRead, 1) : uint16_t{0});
  }
  return 0;
}

// --- Text.

int16_t tFidoMsgBase::WriteChar(char c) {
  const int16_t rc = WriteAt(textPos_, std::string_view(&c, 1));
  // The position moves only on success, so a failed character leaves no gap before the next.
  if (rc == 0) ++textPos_;
  return rc;
}

char tFidoMsgBase::ReadChar() {
  if (textPos_ < textEnd_ && file_.IsOpen()) {
    char c = 0;
    size_t got = 0;
    file_.Seek(textPos_);
    if (file_.Read(&c, 1, got) == 0 && got == 1) {
      ++textPos_;
      return c;
    }
  }
  endOfText_ = true;
  return 0;
}

void tFidoMsgBase::SetTextPos(int32_t position) {
  textPos_ = position < 0 ? 0 : static_cast<uint32_t>(position);
}

void tFidoMsgBase::RewindText() {
  // Text positions count from the start of the file, so the first character is at 190.
  textPos_ = kFidoHeaderSize;
  endOfText_ = false;
  lineOpen_ = false;
}

// --- Cursor.

void tFidoMsgBase::SeekFirst(int32_t n) {
  // One below the wanted number, because SeekNext steps first: SeekFirst(5) starts at 4 and stops
  // at 5 if it is present.
  current_ = n < 1 ? 0 : n - 1;  // below 1: from the start, without wrapping
  SeekNext();
}

void tFidoMsgBase::SeekNext() {
  int32_t n = current_ < 0 ? 0 : current_;
  do {
    ++n;
  } while (n <= kFidoMaxNumber && !Present(n));
  // Running off the end leaves 0, which SeekFound reports as nothing found; a further SeekNext
  // would begin again at the lowest number.
  current_ = n > kFidoMaxNumber ? 0 : n;
}

void tFidoMsgBase::SeekPrior() {
  // A position past the range starts one above the last number, so 65535 itself is still tried.
  int32_t n = current_ > kFidoMaxNumber ? kFidoMaxNumber + 1 : current_;
  do {
    --n;
  } while (n > 0 && !Present(n));
  // Starting from 0 steps to -1, which is brought back to 0.
  current_ = n < 0 ? 0 : n;
}

int32_t tFidoMsgBase::GetHighestNumber() {
  for (size_t i = map_.size(); i-- > 0;) {
    // The highest set bit of the last nonzero byte: if byte 1 holds 0x20, two leading zeros give 8
    // + 7 - 2 = 13.
    if (map_[i] != 0) return static_cast<int32_t>(i * 8 + 7 - std::countl_zero(map_[i]));
  }
  return 0;
}

int32_t tFidoMsgBase::GetMessageCount() {
  int32_t count = 0;
  for (uint8_t byte : map_) count += std::popcount(byte);
  return count;
}

int32_t tFidoMsgBase::GetOrdinal() {
  int32_t count = 0;
  // With messages 2, 5 and 9 and the cursor on 5, the result is 2.
  for (int32_t n = 1; n <= current_ && n <= kFidoMaxNumber; ++n) count += Present(n) ? 1 : 0;
  return count;
}

int16_t tFidoMsgBase::UpdateHeader() {
  // A setter's failure that its caller ignored surfaces here, and again on each call until a load
  // or a new message clears it.
  if (writeError_ != 0) return writeError_;
  return file_.IsOpen() ? file_.Flush() : int16_t{0};
}

int16_t tFidoMsgBase::KillMessage() {
  // Closed first so that the file can be removed; this also drops an unfinished new message.
  CloseMessageFile();
  int16_t rc = platform_.Remove(MessageName(current_));
  // The bit is cleared only after a successful removal, so a message that could not be deleted can
  // still be found.
  if (rc == 0) Mark(current_, false);
  return rc;
}

// --- lastread.bbs: the first user's pointer in its first word.

int32_t tFidoMsgBase::GetLastRead() {
  std::unique_ptr<tFile> file;
  if (OpenRetried(platform_, areaDir_ + "lastread.bbs", omRead, file) != 0) return 0;
  char bytes[2];
  size_t got = 0;
  int16_t rc = ReadRetried(*file, bytes, 2, got);
  (void)file->Close();
  // A missing, unreadable or too short file counts as nothing read yet.
  if (rc != 0 || got != 2) return 0;
  tLeReader reader(std::string_view(bytes, 2));
  return reader.GetU16();
}

int16_t tFidoMsgBase::SetLastRead(int32_t number) {
  std::string bytes;
  PutU16(bytes, static_cast<uint16_t>(number));
  return WriteBlockAt(platform_, areaDir_ + "lastread.bbs", bytes, 0);
}

}  // namespace kv
