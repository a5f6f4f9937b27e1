#include "msgbase/msg_base.h"

#include "msgbase/msg_dates.h"
#include "util/dates.h"

namespace kv {

void StampNow(tMsgHeader& header, tPlatform& platform) {
  const tDateTime now = platform.Now();
  header.Date = FormatDateTime(now, "MM-DD-YY");
  header.Time = TimeToStr(now).substr(0, 5);  // HH:MM of HH:MM:SS
}

void AddTextLine(std::string& text, std::string_view line) {
  text += line;
  text += kCr;
}

int16_t tMsgBase::CloseArea() { return 0; }
int16_t tMsgBase::TakeAreaLock() { return kErrInvalidFunction; }
bool tMsgBase::ReleaseAreaLock() { return false; }

bool tMsgBase::LockArea() {
  if (lockDepth_ == 0 && TakeAreaLock() != 0) return false;
  ++lockDepth_;
  return true;
}

bool tMsgBase::UnlockArea() {
  if (lockDepth_ == 0) return false;
  if (--lockDepth_ > 0) return true;
  return ReleaseAreaLock();
}
void tMsgBase::SetDefaultZone(uint16_t) {}
std::string tMsgBase::FilesDir() const { return {}; }
bool tMsgBase::StillBeingWritten() { return false; }
int16_t tMsgBase::AddReply(int32_t number) { return SetNextReply(number); }
int32_t tMsgBase::GetShownNumber() { return GetMsgNumber(); }

// Every byte is offered even after a failure, as the format keeps the first.
int16_t tMsgBase::WriteText(std::string_view s) {
  int16_t first = 0;
  for (char c : s) KeepFirstFailure(first, WriteChar(c));
  return first;
}

int16_t tMsgBase::WriteLine(std::string_view s) {
  const int16_t textRc = WriteText(s);
  const int16_t crRc = WriteChar(kCr);
  return textRc != 0 ? textRc : crRc;
}

// Every byte is offered even after a failure, and the message is stored
// (or refused) by the format, which keeps the first failure as well.
int16_t tMsgBase::WriteMessage(const tMsgHeader& header, std::string_view text) {
  StartNewMessage();
  int16_t first = ComposeHeader(header);
  KeepFirstFailure(first, WriteText(text));
  KeepFirstFailure(first, WriteMessage());
  return first;
}

const tMsgHeader& tMsgBase::ReadHeader() {
  loaded_ = LoadHeader();
  return loaded_;
}

int16_t tMsgBase::UpdateHeader(const tMsgHeader& header) {
  int16_t first = 0;
  auto keep = [&first](int16_t rc) { KeepFirstFailure(first, rc); };
  const tMsgAttrs on = header.Attrs & ~loaded_.Attrs;
  const tMsgAttrs off = loaded_.Attrs & ~header.Attrs;
  if (on != 0) keep(SetAttrs(on, true));
  if (off != 0) keep(SetAttrs(off, false));
  if (header.ReplyTo != loaded_.ReplyTo) keep(SetReplyTo(header.ReplyTo));
  if (header.NextReply != loaded_.NextReply) keep(SetNextReply(header.NextReply));
  keep(UpdateHeader());
  loaded_.Attrs = header.Attrs;
  loaded_.ReplyTo = header.ReplyTo;
  loaded_.NextReply = header.NextReply;
  return first;
}

// Lines are cut at the wrap width, at the last space when the line has one.
// A wrapped line's continuation loses one leading space, so a text wrapped
// at a blank does not come back indented. Text positions are the format's,
// read before each character so that a cut can put the reader back.
std::string tMsgBase::ReadLine() {
  std::string line;
  if (endOfText_) return line;
  const bool continues = lineOpen_;
  lineOpen_ = true;
  int32_t charPos = GetTextPos();
  char c = ReadChar();
  bool ended = false;
  bool spaceDropped = false;
  bool sawCtrlA = false;
  size_t breakLen = 0;
  int32_t breakPos = -1;
  while (line.size() < kReadLineWidth && !ended && !endOfText_) {
    const auto u = static_cast<unsigned char>(c);
    if (c == kCtrlA && sawCtrlA && ctrlAStartsLine_) {
      SetTextPos(charPos);  // the next line begins with this ^A
      lineOpen_ = false;
      return line;
    }
    if (u == 0 || u == '\n' || u == kSoftCr) {
      // never part of a display line
    } else if (c == kCr) {
      ended = true;
      lineOpen_ = false;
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
  if (ended || endOfText_) return line;
  if (breakPos >= 0) {
    line.resize(breakLen);
    SetTextPos(breakPos);
  } else {
    SetTextPos(charPos);
  }
  return line;
}

}  // namespace kv
