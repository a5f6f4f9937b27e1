// Fuzz target: an Ezycom area of any bytes (header file, text file and the
// root's count and fast files, split at points the input's first bytes
// name) is walked as SCAN walks it, then written to: a header update, a
// deletion, a new message, the last-read word and the walk again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fakes/mem_platform.h"
#include "msgbase/ezycom_msg.h"

namespace {

void Walk(kv::tEzycomMsgBase& base) {
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    (void)base.GetTo();
    (void)base.GetOrig();
    (void)base.GetDate();
    (void)base.GetTime();
    base.RewindText();
    for (int lines = 0; !base.EndOfText() && lines < 100000; ++lines) (void)base.ReadLine();
  }
  (void)base.GetMessageCount();
  base.SeekFirst(base.GetHighestNumber());  // the last message, then the one before it
  if (!base.SeekFound()) base.SeekPrior();
  base.SeekPrior();
}

// The next piece of `in`, as long as the two bytes before it say.
std::string_view Take(std::string_view& in) {
  if (in.size() < 2) return {};
  const size_t len = static_cast<uint8_t>(in[0]) | static_cast<uint8_t>(in[1]) << 8;
  in.remove_prefix(2);
  const std::string_view piece = in.substr(0, std::min(len, in.size()));
  in.remove_prefix(piece.size());
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view header = Take(in);
  const std::string_view count = Take(in);
  const std::string_view fast = Take(in);
  const std::string_view lastRead = Take(in);
  kv::tMemPlatform platform;
  (void)platform.WriteFile("C:\\EZY\\AREA1\\MsgH012.bbs", header);
  (void)platform.WriteFile("C:\\EZY\\AREA1\\MsgT012.bbs", in);
  (void)platform.WriteFile("C:\\EZY\\AREA1\\LASTCOMB.BBS", lastRead);
  (void)platform.WriteFile("C:\\EZY\\MsgCount.Bbs", count);
  (void)platform.WriteFile("C:\\EZY\\MsgFast.Bbs", fast);
  kv::tEzycomMsgBase base(platform);
  base.SetAreaPath("0012C:\\EZY");
  if (base.OpenArea() != 0) return 0;
  base.SetAreaKind(kv::akNetmail);
  Walk(base);
  (void)base.GetLastRead();
  base.SeekFirst(1);
  base.ReadHeader();
  base.SetAttrs(kv::maReceived, true);
  (void)base.UpdateHeader();
  (void)base.KillMessage();
  base.StartNewMessage();
  base.SetTo("FileFix");
  base.WriteLine("%LIST");
  (void)base.WriteMessage();
  (void)base.SetLastRead(base.GetMsgNumber());
  Walk(base);
  (void)base.CloseArea();
  return 0;
}
