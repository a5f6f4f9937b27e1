#include <string>

#include "msgbase_worlds.h"
#include "util/strings.h"

namespace kv {

int16_t WriteModel(tMsgBase& base, const tModelMsg& msg) {
  base.StartNewMessage();
  base.SetTo(msg.To);
  base.SetDest(msg.Dest);
  base.SetFrom(msg.From);
  base.SetOrig(msg.Orig);
  base.SetSubject(msg.Subject);
  base.SetAttrs(msg.Attrs, true);
  base.SetDate(msg.Date);
  base.SetTime(msg.Time);
  if (msg.ReplyTo != 0) base.SetReplyTo(msg.ReplyTo);
  if (!msg.MsgId.empty()) base.WriteLine(msg.MsgId);
  for (const std::string& kludge : msg.Kludges) base.WriteLine(kludge);
  for (const std::string& line : msg.Lines) base.WriteLine(line);
  return base.WriteMessage();
}

bool IsAddressingLine(std::string_view line) {
  if (!line.starts_with('\x01')) return false;
  line.remove_prefix(1);
  return line.starts_with("INTL") || line.starts_with("FMPT") || line.starts_with("TOPT");
}

tModelMsg ReadModel(tMsgBase& base, tMsgAttrs attrs) {
  tModelMsg msg;
  base.ReadHeader();
  msg.From = base.GetFrom();
  msg.To = base.GetTo();
  msg.Subject = base.GetSubject();
  msg.Orig = base.GetOrig();
  msg.Dest = base.GetDest();
  msg.Date = base.GetDate();
  msg.Time = base.GetTime().substr(0, 5);  // formats may add seconds
  msg.Attrs = base.GetAttrs(attrs);
  msg.ReplyTo = base.GetReplyTo();
  base.RewindText();
  for (int guard = 0; guard < 10000; ++guard) {
    std::string line = base.ReadLine();
    if (line.empty() && base.EndOfText) break;
    if (line.starts_with("\x01MSGID")) {
      msg.MsgId = line;
    } else if (line.starts_with('\x01')) {
      if (!IsAddressingLine(line)) msg.Kludges.push_back(line);
    } else {
      msg.Lines.push_back(line);
    }
  }
  return msg;
}

std::string Describe(const tModelMsg& msg) {
  std::string text = "from=" + msg.From + "\nto=" + msg.To + "\nsubject=" + msg.Subject +
                     "\norig=" + FormatAddress(msg.Orig) + "\ndest=" + FormatAddress(msg.Dest) +
                     "\ndate=" + msg.Date + "\ntime=" + msg.Time + "\nattrs=" + HexLong(msg.Attrs) +
                     "\nreplyTo=" + IntToStr(msg.ReplyTo) + "\nmsgid=" + msg.MsgId + "\nkludges=";
  for (const std::string& kludge : msg.Kludges) text += kludge + "|";
  text += "\ntext=";
  for (const std::string& line : msg.Lines) text += line + "|";
  return text;
}

}  // namespace kv
