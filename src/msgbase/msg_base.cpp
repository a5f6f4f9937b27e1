#include "msgbase/msg_base.h"

namespace kv {

bool tMsgBase::LockArea() { return false; }
bool tMsgBase::UnlockArea() { return false; }

void tMsgBase::WriteText(std::string_view s) {
  for (char c : s) WriteChar(c);
}

void tMsgBase::WriteLine(std::string_view s) {
  WriteText(s);
  WriteChar(kCr);
}

void tMsgBase::WriteControlLine(std::string_view s) { WriteLine(s); }

int32_t tMsgBase::GetNextSibling() { return 0; }
void tMsgBase::SetNextSibling(int32_t) {}
void tMsgBase::SetDeleted(bool) {}
void tMsgBase::SetExportPending(bool) {}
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
  size_t breakLen = 0;
  int32_t breakPos = -1;
  while (line.size() < kReadLineWidth && !ended && !EndOfText) {
    const auto u = static_cast<unsigned char>(c);
    if (u == 0 || u == '\n' || u == kSoftCr) {
      // never part of a display line
    } else if (c == kCr) {
      ended = true;
      LineOpen = false;
    } else if (c == ' ' && continues && line.empty() && !spaceDropped) {
      spaceDropped = true;
    } else {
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
