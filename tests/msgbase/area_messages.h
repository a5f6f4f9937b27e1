// A message area read back through the interface, as the end-to-end tests of
// the formats look at what a run wrote.
#pragma once

#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "util/address.h"

namespace kv::test {

struct tAreaMsg {
  int32_t Number = 0;
  std::string From, To, Subject;
  tAddress Orig, Dest;
  bool Received = false, Local = false, Private = false;
  int32_t ReplyTo = 0, NextReply = 0;
  std::vector<std::string> Lines;
};

// Every message of the open base in order, with its display lines.
inline std::vector<tAreaMsg> ReadAreaMessages(tMsgBase& base) {
  std::vector<tAreaMsg> out;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    const tMsgHeader& h = base.ReadHeader();
    tAreaMsg m{base.GetMsgNumber(),
               h.From,
               h.To,
               h.Subject,
               h.Orig,
               h.Dest,
               (h.Attrs & maReceived) != 0,
               (h.Attrs & maLocal) != 0,
               (h.Attrs & maPrivate) != 0,
               h.ReplyTo,
               h.NextReply,
               {}};
    base.RewindText();
    for (int guard = 0; guard < 1000 && !base.EndOfText(); ++guard) {
      std::string line = base.ReadLine();
      if (!line.empty() || !base.EndOfText()) m.Lines.push_back(line);
    }
    out.push_back(m);
  }
  return out;
}

// Harry Hub's netmail of 3 January 2027 to one of our names with the FileFix
// command -PLAIN;
// the result of WriteMessage.
inline int16_t PutPlainRequest(tMsgBase& base, const char* to) {
  tMsgHeader h;
  h.To = to;
  h.Dest = ParseAddress("2:240/500");
  h.From = "Harry Hub";
  h.Orig = ParseAddress("2:240/1");
  h.Subject = "HUB";
  h.Date = "01-03-27";
  h.Time = "12:00";
  return base.WriteMessage(h, "\x01MSGID: 2:240/1 12345678\r-PLAIN\r");
}

}  // namespace kv::test
