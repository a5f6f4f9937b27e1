#include "msgbase/msg_base.h"

#include "msgbase/msg_dates.h"
#include "util/dates.h"

namespace kv {

int16_t tMsgBase::CloseArea() { return 0; }
bool tMsgBase::LockArea() { return false; }
bool tMsgBase::UnlockArea() { return false; }
void tMsgBase::SetDefaultZone(uint16_t) {}
uint16_t tMsgBase::GetBoardNumber() { return 0; }
std::string tMsgBase::FilesDir() const { return {}; }
bool tMsgBase::StillBeingWritten() { return false; }

int16_t tMsgBase::SetNextSibling(int32_t) { return 0; }
int32_t tMsgBase::GetNextSibling() { return 0; }
int16_t tMsgBase::AddReply(int32_t number) { return SetNextReply(number); }

int16_t tMsgBase::SetDateTimeNow() {
  const tDateTime now = platform_.Now();
  const int16_t dateRc = SetDate(FormatDateTime(now, "MM-DD-YY"));
  const int16_t timeRc = SetTime(TimeToStr(now).substr(0, 5));  // HH:MM of HH:MM:SS
  return dateRc != 0 ? dateRc : timeRc;
}

bool tMsgBase::MarkRead(bool on) {
  if (IsRead()) return false;
  return SetAttrs(maRead, on) == 0;
}

// Every byte is offered even after a failure, as the format keeps the first.
int16_t tMsgBase::WriteText(std::string_view s) {
  int16_t first = 0;
  for (char c : s) {
    const int16_t rc = WriteChar(c);
    if (first == 0) first = rc;
  }
  return first;
}

int16_t tMsgBase::WriteLine(std::string_view s) {
  const int16_t textRc = WriteText(s);
  const int16_t crRc = WriteChar(kCr);
  return textRc != 0 ? textRc : crRc;
}

int16_t tMsgBase::WriteControlLine(std::string_view s) { return WriteLine(s); }

int32_t tMsgBase::GetPosition() { return GetMsgNumber(); }
void tMsgBase::SetPosition(int32_t position) { SeekFirst(position); }
int32_t tMsgBase::GetShownNumber() { return GetMsgNumber(); }
int32_t tMsgBase::GetOrdinal() { return GetMsgNumber(); }

int32_t tMsgBase::SeekLast() {
  SeekFirst(GetHighestNumber());
  if (!SeekFound()) SeekPrior();
  return SeekFound() ? GetMsgNumber() : 0;
}

int32_t tMsgBase::SeekFirstMessage() {
  SeekFirst(1);
  if (!SeekFound()) SeekNext();
  return SeekFound() ? GetMsgNumber() : 1;
}

// Lines are cut at the wrap width, at the last space when the line has one.
// A wrapped line's continuation loses one leading space, so a text wrapped
// at a blank does not come back indented. Text positions are the format's,
// read before each character so that a cut can put the reader back.
std::string tMsgBase::ReadLine() {
  std::string line;
  if (EndOfText) return line;
  const bool continues = LineOpen;
  LineOpen = true;
  int32_t charPos = GetTextPos();
  char c = ReadChar();
  bool ended = false;
  bool spaceDropped = false;
  bool sawCtrlA = false;
  size_t breakLen = 0;
  int32_t breakPos = -1;
  while (line.size() < kReadLineWidth && !ended && !EndOfText) {
    const auto u = static_cast<unsigned char>(c);
    if (c == kCtrlA && sawCtrlA && ctrlAStartsLine_) {
      SetTextPos(charPos);  // the next line begins with this ^A
      LineOpen = false;
      return line;
    }
    if (u == 0 || u == '\n' || u == kSoftCr) {
      // never part of a display line
    } else if (c == kCr) {
      ended = true;
      LineOpen = false;
    } else if (c == ' ' && continues && line.empty() && !spaceDropped) {
      spaceDropped = true;
    } else {
      if (c == kCtrlA) sawCtrlA = true;
      line.push_back(c);
      if (c == ' ') {
        breakLen = line.size();
        breakPos = GetTextPos();
      }
    }
    if (!ended) {
      charPos = GetTextPos();
      c = ReadChar();
    }
  }
  if (ended || EndOfText) return line;
  if (breakPos >= 0) {
    line.resize(breakLen);
    SetTextPos(breakPos);
  } else {
    SetTextPos(charPos);
  }
  return line;
}

}  // namespace kv
