// Makes a netmail base for bench/flat_bench.py with the program's own
// writers: `count` messages, the last of them the one FileFix request of
// the base, every 100th of the others deleted as a reader deletes what it
// has read.
//
//   kv_make_base J|S PATH COUNT
//
// J makes a JAM base, S a Squish base, at PATH (without extension).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "msgbase/jam_msg.h"
#include "msgbase/squish_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

tMsgHeader Netmail(const std::string& from, const std::string& to, const std::string& subject,
                   const char* orig) {
  tMsgHeader header;
  header.From = from;
  header.To = to;
  header.Subject = subject;
  header.Orig = ParseAddress(orig);
  header.Dest = ParseAddress("2:240/500");
  header.Date = "12-18-26";
  header.Time = "09:00";
  header.Attrs = maPrivate;
  return header;
}

int Fill(tMsgBase& base, int count) {
  if (base.CreateArea(0, 0) != 0 || base.OpenArea() != 0 || !base.LockArea()) return 1;
  base.SetAreaKind(akNetmail);
  for (int n = 1; n < count; ++n) {
    std::string text;
    AddTextLine(text, "\x01MSGID: 2:240/20 " + std::to_string(n));
    AddTextLine(text, "Hello");
    tMsgHeader header = Netmail("Someone", "Bench", "Message " + std::to_string(n), "2:240/20");
    if (base.WriteMessage(header, text) != 0) return 1;
  }
  for (int n = 100; n < count; n += 100) {
    base.SeekFirst(n);
    if (!base.SeekFound()) return 1;
    (void)base.ReadHeader();
    if (base.KillMessage() != 0) return 1;
  }
  std::string text;
  AddTextLine(text, "\x01MSGID: 2:240/10 00000001");
  AddTextLine(text, "%LIST");
  if (base.WriteMessage(Netmail("Link 0", "FileFix", "L0", "2:240/10"), text) != 0) return 1;
  (void)base.UnlockArea();
  return base.CloseArea() == 0 ? 0 : 1;
}

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
  if (argc != 4 || (argv[1][0] != 'J' && argv[1][0] != 'S')) {
    std::fprintf(stderr, "usage: kv_make_base J|S PATH COUNT\n");
    return 2;
  }
  std::unique_ptr<kv::tPlatform> host = kv::MakeHostPlatform();
  std::unique_ptr<kv::tMsgBase> base;
  if (argv[1][0] == 'J') {
    base = std::make_unique<kv::tJamMsgBase>(*host);
  } else {
    base = std::make_unique<kv::tSquishMsgBase>(*host);
  }
  base->SetAreaPath(argv[2]);
  return kv::Fill(*base, std::atoi(argv[3]));
}
