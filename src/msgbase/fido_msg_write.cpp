// New *.MSG messages: built in a temporary file, named N.msg when complete.
#include <algorithm>
#include <string>

#include "msgbase/fido_layout.h"
#include "msgbase/fido_msg.h"
#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "msgbase/msg_text.h"
#include "platform/dos_path.h"
#include "util/dates.h"
#include "util/le.h"

namespace kv {

using namespace fido;

namespace {

// Characters from..from+len-1 (1-based) of s, blank-padded to len.
std::string Chars(std::string_view s, size_t from, size_t len) {
  std::string out = from - 1 < s.size() ? std::string(s.substr(from - 1, len)) : std::string();
  out.resize(len, ' ');
  return out;
}

std::string ZoneNetNode(const tAddress& a) {
  return std::to_string(a.Zone) + ":" + std::to_string(a.Net) + "/" + std::to_string(a.Node);
}

}  // namespace

void tFidoMsgBase::StartNewMessage() {
  lastError_ = 0;
  writeError_ = 0;
  textPos_ = kFidoHeaderSize;
  dest_ = tAddress{};
  orig_ = tAddress{};
  date_.clear();
  time_.clear();
  CloseMessageFile();
  // The file made under the unique name is the message's own: it is not
  // removed and made again, which would leave it behind when the removal
  // fails, and give another program the moment to take the name.
  if (platform_.CreateUnique(AddBackslash(areaDir_), tempName_) != 0) {
    lastError_ = kFidoErrTempName;
    return;
  }
  if (file_.Open(tempName_, omReadWrite) != 0) {
    (void)platform_.Remove(tempName_);
    lastError_ = kFidoErrOpenTemp;
    return;
  }
  newPending_ = true;
  (void)WriteAt(0, std::string(kFidoHeaderSize, '\0'));
}

// Addressing lines start on a line of their own.
int16_t tFidoMsgBase::EnsureLineStart() {
  if (textPos_ == kFidoHeaderSize || !file_.IsOpen()) return 0;
  char before = 0;
  size_t got = 0;
  file_.Seek(textPos_ - 1);
  if (file_.Read(&before, 1, got) == 0 && got == 1 && before == kCr) return 0;
  return WriteChar(kCr);
}

// Zones and points are not in the header; netmail carries them in TOPT,
// FMPT and INTL lines, which tossers read to route the message. The result
// is the first failure; every step is tried.
int16_t tFidoMsgBase::SetDest(const tAddress& addr) {
  dest_ = addr;
  int16_t rc = WriteWord(kOffDestNet, addr.Net);
  KeepFirstFailure(rc, WriteWord(kOffDestNode, addr.Node));
  if (addr.Point != 0 && AreaKind() == akNetmail) {
    KeepFirstFailure(rc, EnsureLineStart());
    KeepFirstFailure(rc, WriteLine(PointLine("TOPT", addr.Point)));
  }
  return rc;
}

int16_t tFidoMsgBase::SetOrig(const tAddress& addr) {
  orig_ = addr;
  int16_t rc = WriteWord(kOffOrigNet, addr.Net);
  KeepFirstFailure(rc, WriteWord(kOffOrigNode, addr.Node));
  if (AreaKind() != akNetmail) return rc;
  if (addr.Point != 0) {
    KeepFirstFailure(rc, EnsureLineStart());
    KeepFirstFailure(rc, WriteLine(PointLine("FMPT", addr.Point)));
  }
  if (dest_.Zone != 0) {
    KeepFirstFailure(rc, EnsureLineStart());
    KeepFirstFailure(rc, WriteLine(std::string(1, kCtrlA) + "INTL " + ZoneNetNode(dest_) + " " +
                                   ZoneNetNode(addr)));
  }
  return rc;
}

// "MM-DD-YY" becomes the header's "DD Mon YY  ".
int16_t tFidoMsgBase::SetDate(std::string_view date) {
  date_ = std::string(date.substr(0, 8));
  std::string text = Chars(date_, 4, 2) + " " +
                     std::string(MonthAbbrev(MsgDateTime(date_, time_).Month)) + " " +
                     Chars(date_, 7, 2) + "  ";
  return WriteAt(kOffDateText, text);
}

// "HH:MM" becomes "HH:MM:00" and the NUL that ends the date text.
int16_t tFidoMsgBase::SetTime(std::string_view time) {
  time_ = std::string(time.substr(0, 5));
  std::string text = Chars(time_, 1, 5) + ":00";
  text.push_back('\0');
  return WriteAt(kOffTimeText, text);
}

// A message whose header or text could not be written completely is not
// stored: it would reach the tosser cut short.
int16_t tFidoMsgBase::WriteMessage() {
  if (!newPending_) return lastError_ != 0 ? lastError_ : kErrFileNotOpen;
  (void)WriteChar('\0');
  std::string stamps;
  PutU32(stamps, NowPacked(platform_));
  (void)WriteAt(kOffArrived, stamps);

  stamps.clear();
  PutU32(stamps, PackDosDateTime(MsgDateTime(date_, time_)));
  (void)WriteAt(kOffWritten, stamps);

  int16_t rc = writeError_;
  KeepFirstFailure(rc, file_.Close());
  int32_t number = 0;
  if (rc == 0) rc = GiveFinalName(number);
  if (rc != 0) (void)platform_.Remove(tempName_);
  newPending_ = false;
  writeError_ = 0;
  if (rc == 0) current_ = number;
  return rc;
}

// The number after the highest, and never 1: an empty area's first new
// message is 2.msg.
int32_t tFidoMsgBase::NextNewNumber() {
  return std::max(GetHighestNumber() + 1, kFidoFirstNewNumber);
}

// The next new number. A name another writer took since the last look at
// the directory sends the message on to a higher number: each loss means a
// number was taken, so the search ends, at the latest at the last number.
int16_t tFidoMsgBase::GiveFinalName(int32_t& number) {
  number = NextNewNumber();
  if (PathExists(platform_, MessageName(number))) {
    Rescan();
    number = NextNewNumber();
  }
  for (;;) {
    if (number > kFidoMaxNumber) return kErrNumbersExhausted;  // 65535.msg was the last
    const int16_t rc = platform_.Rename(tempName_, MessageName(number));
    if (rc == 0) {
      Mark(number, true);
      return 0;
    }
    if (!PathExists(platform_, MessageName(number))) return rc;
    Mark(number, true);
    Rescan();
    number = std::max(number + 1, NextNewNumber());
  }
}

}  // namespace kv
