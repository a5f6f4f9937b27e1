/*
 * Turns a model message into a base's text and back, so that a test can compare what it wrote with
 * what a format returns. WriteModel joins the control and body lines into one text, ReadModel
 * sorts the lines read back into the same fields by their leading \x01, and Describe flattens the
 * result into one string.
 */
#include <algorithm>
#include <string>

#include "msgbase_worlds.h"
#include "util/strings.h"

namespace kv {

int16_t WriteModel(tMsgBase& base, const tModelMsg& msg) {
  std::string text;
  if (!msg.MsgId.empty()) AddTextLine(text, msg.MsgId);
  for (const std::string& kludge : msg.Kludges) AddTextLine(text, kludge);
  for (const std::string& line : msg.Lines) AddTextLine(text, line);
  return base.WriteMessage(msg.Header, text);
}

bool IsAddressingLine(std::string_view line) {
  if (!line.starts_with('\x01')) return false;
  line.remove_prefix(1);
  return line.starts_with("INTL") || line.starts_with("FMPT") || line.starts_with("TOPT");
}

tModelMsg ReadModel(tMsgBase& base, tMsgAttrs attrs) {
  tModelMsg msg;
  msg.Header = base.ReadHeader();
  // "09:07:33" becomes "09:07"; the minimum keeps a shorter time from being padded with NULs.
  msg.Header.Time.resize(std::min<size_t>(msg.Header.Time.size(), 5));  // formats may add seconds
  msg.Header.Attrs &= attrs;
  // Only the reply link the caller sets is the model's: the answers are the format's.
  msg.Header.NextReply = 0;
  msg.Header.Cost = 0;
  base.RewindText();
  // The bound ends the loop even if a reader never reports the end of its text.
  for (int guard = 0; guard < 10000; ++guard) {
    std::string line = base.ReadLine();
    // An empty line alone is body text and is kept; only together with EndOfText does it end the
    // message.
    if (line.empty() && base.EndOfText()) break;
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
  const tMsgHeader& h = msg.Header;
  std::string text = "from=" + h.From + "\nto=" + h.To + "\nsubject=" + h.Subject +
                     "\norig=" + FormatAddress(h.Orig) + "\ndest=" + FormatAddress(h.Dest) +
                     "\ndate=" + h.Date + "\ntime=" + h.Time + "\nattrs=" + HexLong(h.Attrs) +
                     "\nreplyTo=" + IntToStr(h.ReplyTo) + "\nmsgid=" + msg.MsgId + "\nkludges=";
  // The bar after each entry makes empty lines count: "a" gives "a|", "a" and an empty line give
  // "a||".
  for (const std::string& kludge : msg.Kludges) text += kludge + "|";
  text += "\ntext=";
  for (const std::string& line : msg.Lines) text += line + "|";
  return text;
}

}  // namespace kv
