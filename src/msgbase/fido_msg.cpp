#include "msgbase/fido_msg.h"

#include <bit>

#include "msgbase/fido_layout.h"
#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "platform/dos_path.h"
#include "util/le.h"

namespace kv {

using namespace fido;

tFidoMsgBase::tFidoMsgBase(tPlatform& platform) : tMsgBase(platform), file_(platform) {}

tFidoMsgBase::~tFidoMsgBase() { CloseMessageFile(); }

std::string tFidoMsgBase::MessageName(int32_t number) const {
  // Lower case: mail tossers on case-sensitive hosts look for "N.msg".
  return areaDir_ + std::to_string(number) + ".msg";
}

bool tFidoMsgBase::Present(int32_t number) const {
  if (number < 1 || number > kFidoMaxNumber) return false;
  return (map_[static_cast<size_t>(number) / 8] >> (number % 8)) & 1;
}

void tFidoMsgBase::Mark(int32_t number, bool present) {
  if (number < 1 || number > kFidoMaxNumber) return;
  uint8_t bit = static_cast<uint8_t>(1u << (number % 8));
  uint8_t& byte = map_[static_cast<size_t>(number) / 8];
  byte = present ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

void tFidoMsgBase::SetAreaPath(std::string_view path) {
  areaDir_ = AddBackslash(path.substr(0, 110));
}

int16_t tFidoMsgBase::OpenArea() {
  Rescan();
  return AreaExists() ? int16_t{0} : kErrAreaMissing;
}

int16_t tFidoMsgBase::CreateArea(uint16_t, uint16_t) { return MakePath(platform_, areaDir_) ? 0 : 1; }

bool tFidoMsgBase::AreaExists() { return DirectoryExists(platform_, areaDir_); }

// Only names of decimal digits and ".msg" count; anything else in the
// directory (temporary files, "abc.msg", "0.msg") is not a message.
void tFidoMsgBase::Rescan() {
  map_.fill(0);
  for (const tDirEntry& entry : platform_.FindFiles(areaDir_ + "*.msg", saFiles)) {
    std::string_view name = entry.Name;
    size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot > 5) continue;
    if (name.size() != dot + 4) continue;
    int32_t number = 0;
    bool digits = true;
    for (char c : name.substr(0, dot)) {
      if (c < '0' || c > '9') digits = false;
      number = number * 10 + (c - '0');
    }
    if (digits) Mark(number, true);
  }
}

void tFidoMsgBase::CloseMessageFile() {
  (void)file_.Close();
  DropPendingTemp();
}

void tFidoMsgBase::DropPendingTemp() {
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

void tFidoMsgBase::WriteWord(uint32_t offset, uint16_t value) {
  if (!file_.IsOpen()) return;
  std::string bytes;
  PutU16(bytes, value);
  file_.Seek(offset);
  (void)file_.Write(bytes);
}

void tFidoMsgBase::WriteHeaderText(uint32_t offset, std::string_view text, size_t maxLen) {
  if (!file_.IsOpen()) return;
  std::string bytes(text.substr(0, maxLen));
  bytes.push_back('\0');
  file_.Seek(offset);
  (void)file_.Write(bytes);
}

void tFidoMsgBase::WriteAttr(uint16_t bit, bool on) {
  uint16_t attr = ReadWord(kOffAttr);
  WriteWord(kOffAttr, on ? static_cast<uint16_t>(attr | bit) : static_cast<uint16_t>(attr & ~bit));
}

bool tFidoMsgBase::HasAttr(uint16_t bit) { return (ReadWord(kOffAttr) & bit) != 0; }

void tFidoMsgBase::SetFrom(std::string_view name) { WriteHeaderText(kOffFrom, name, kNameMax); }
void tFidoMsgBase::SetTo(std::string_view name) { WriteHeaderText(kOffTo, name, kNameMax); }
void tFidoMsgBase::SetSubject(std::string_view subject) {
  WriteHeaderText(kOffSubject, subject, kSubjectMax);
}
void tFidoMsgBase::SetCost(uint16_t cost) { WriteWord(kOffCost, cost); }
void tFidoMsgBase::SetReplyTo(int32_t number) {
  WriteWord(kOffReplyTo, static_cast<uint16_t>(number));
}
void tFidoMsgBase::SetNextReply(int32_t number) {
  WriteWord(kOffNextReply, static_cast<uint16_t>(number));
}

std::string tFidoMsgBase::GetFrom() { return ReadHeaderText(kOffFrom, kNameMax); }
std::string tFidoMsgBase::GetTo() { return ReadHeaderText(kOffTo, kNameMax); }
std::string tFidoMsgBase::GetSubject() { return ReadHeaderText(kOffSubject, kSubjectMax); }
uint16_t tFidoMsgBase::GetCost() { return ReadWord(kOffCost); }
int32_t tFidoMsgBase::GetReplyTo() { return ReadWord(kOffReplyTo); }
int32_t tFidoMsgBase::GetNextReply() { return ReadWord(kOffNextReply); }

void tFidoMsgBase::SetLocal(bool on) { WriteAttr(kAttrLocal, on); }
void tFidoMsgBase::SetReceived(bool on) { WriteAttr(kAttrReceived, on); }
void tFidoMsgBase::SetPrivate(bool on) { WriteAttr(kAttrPrivate, on); }
void tFidoMsgBase::SetCrash(bool on) { WriteAttr(kAttrCrash, on); }
void tFidoMsgBase::SetKillSent(bool on) { WriteAttr(kAttrKillSent, on); }
void tFidoMsgBase::SetSent(bool on) { WriteAttr(kAttrSent, on); }
void tFidoMsgBase::SetFileAttached(bool on) { WriteAttr(kAttrFileAttached, on); }
void tFidoMsgBase::SetReceiptRequest(bool on) { WriteAttr(kAttrReceiptRequest, on); }
void tFidoMsgBase::SetAuditRequest(bool on) { WriteAttr(kAttrAuditRequest, on); }
void tFidoMsgBase::SetIsReceipt(bool on) { WriteAttr(kAttrIsReceipt, on); }
void tFidoMsgBase::SetFileRequest(bool on) { WriteAttr(kAttrFileRequest, on); }
void tFidoMsgBase::SetHold(bool on) { WriteAttr(kAttrHold, on); }

bool tFidoMsgBase::IsLocal() { return HasAttr(kAttrLocal); }
bool tFidoMsgBase::IsCrash() { return HasAttr(kAttrCrash); }
bool tFidoMsgBase::IsKillSent() { return HasAttr(kAttrKillSent); }
bool tFidoMsgBase::IsSent() { return HasAttr(kAttrSent); }
bool tFidoMsgBase::IsFileAttached() { return HasAttr(kAttrFileAttached); }
bool tFidoMsgBase::IsReceiptRequest() { return HasAttr(kAttrReceiptRequest); }
bool tFidoMsgBase::IsAuditRequest() { return HasAttr(kAttrAuditRequest); }
bool tFidoMsgBase::IsReceipt() { return HasAttr(kAttrIsReceipt); }
bool tFidoMsgBase::IsFileRequest() { return HasAttr(kAttrFileRequest); }
bool tFidoMsgBase::IsReceived() { return HasAttr(kAttrReceived); }
bool tFidoMsgBase::IsPrivate() { return HasAttr(kAttrPrivate); }
bool tFidoMsgBase::IsHold() { return HasAttr(kAttrHold); }
bool tFidoMsgBase::IsRead() { return ReadWord(kOffTimesRead) != 0; }
bool tFidoMsgBase::IsDeleted() { return !PathExists(platform_, MessageName(current_)); }

bool tFidoMsgBase::MarkRead(bool on) {
  if (IsRead()) return false;
  WriteWord(kOffTimesRead, on ? 1 : 0);
  return true;
}

// --- Text.

void tFidoMsgBase::WriteChar(char c) {
  if (!file_.IsOpen()) return;
  file_.Seek(textPos_);
  if (file_.Write(std::string_view(&c, 1)) == 0) ++textPos_;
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
  EndOfText = true;
  return 0;
}

void tFidoMsgBase::SetTextPos(int32_t position) {
  textPos_ = position < 0 ? 0 : static_cast<uint32_t>(position);
}

void tFidoMsgBase::RewindText() {
  textPos_ = kFidoHeaderSize;
  EndOfText = false;
  LineOpen = false;
}

// --- Cursor.

void tFidoMsgBase::SeekFirst(int32_t n) {
  current_ = n - 1;
  SeekNext();
}

void tFidoMsgBase::SeekNext() {
  int32_t n = current_ < 0 ? 0 : current_;
  do {
    ++n;
  } while (n <= kFidoMaxNumber && !Present(n));
  current_ = n > kFidoMaxNumber ? 0 : n;
}

void tFidoMsgBase::SeekPrior() {
  int32_t n = current_ > kFidoMaxNumber ? kFidoMaxNumber + 1 : current_;
  do {
    --n;
  } while (n > 0 && !Present(n));
  current_ = n < 0 ? 0 : n;
}

int32_t tFidoMsgBase::GetHighestNumber() {
  for (size_t i = map_.size(); i-- > 0;) {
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
  for (int32_t n = 1; n <= current_ && n <= kFidoMaxNumber; ++n) count += Present(n) ? 1 : 0;
  return count;
}

int16_t tFidoMsgBase::KillMessage() {
  CloseMessageFile();
  int16_t rc = platform_.Remove(MessageName(current_));
  Mark(current_, false);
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
  if (rc != 0 || got != 2) return 0;
  tLeReader reader(std::string_view(bytes, 2));
  return reader.GetU16();
}

void tFidoMsgBase::SetLastRead(int32_t number) {
  std::string bytes;
  PutU16(bytes, static_cast<uint16_t>(number));
  (void)WriteBlockAt(platform_, areaDir_ + "lastread.bbs", bytes, 0);
}

}  // namespace kv
