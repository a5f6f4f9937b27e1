// Fuzz target: a Hudson base of any bytes (the five files cut from the input
// at points its first eight bytes name) is walked on two boards as SCAN walks
// it, then written to: a header update, a deletion, a new message, the last
// read word and the walk again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/mem_platform.h"
#include "msgbase/hudson_msg.h"

namespace {

void Walk(kv::tHudsonMsgBase& base) {
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    (void)base.GetTo();
    (void)base.GetOrig();
    (void)base.GetDate();
    base.RewindText();
    for (int lines = 0; !base.EndOfText() && lines < 100000; ++lines) (void)base.ReadLine();
  }
  base.SeekFirst(base.GetHighestNumber());  // the last message, then the one before it
  if (!base.SeekFound()) base.SeekPrior();
  base.SeekPrior();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // Header, index and addressee sizes in records, so that the sizes agree
  // often enough for the base to open; the text file takes the rest.
  const size_t records = static_cast<uint8_t>(in[0]) % 16;
  const uint8_t board = static_cast<uint8_t>(in[1]);
  std::string_view rest = in.substr(8);
  auto take = [&rest](size_t n) {
    std::string part(rest.substr(0, std::min(n, rest.size())));
    rest.remove_prefix(part.size());
    part.resize(n, '\0');
    return part;
  };
  kv::tMemPlatform platform;
  (void)platform.WriteFile("C:\\HUD\\MSGINFO.BBS", take(kv::kHudInfoSize));
  (void)platform.WriteFile("C:\\HUD\\MSGHDR.BBS", take(records * kv::kHudHeaderSize));
  (void)platform.WriteFile("C:\\HUD\\MSGIDX.BBS", take(records * kv::kHudIdxSize));
  (void)platform.WriteFile("C:\\HUD\\MSGTOIDX.BBS", take(records * kv::kHudToIdxSize));
  (void)platform.WriteFile("C:\\HUD\\MSGTXT.BBS", rest);
  for (const std::string& id : {std::to_string(1 + board % 200), std::string("001")}) {
    kv::tHudsonMsgBase base(platform);
    base.SetAreaPath(std::string(3 - std::min<size_t>(3, id.size()), '0') + id + "C:\\HUD");
    if (base.OpenArea() != 0) return 0;
    base.SetAreaKind(kv::akNetmail);
    Walk(base);
    base.SeekFirst(1);
    base.ReadHeader();
    base.SetAttrs(kv::maReceived, true);
    (void)base.UpdateHeader();
    (void)base.KillMessage();
    base.StartNewMessage();
    base.SetTo("FileFix");
    base.SetDest(kv::ParseAddress("2:240/1.5"));
    base.WriteLine("%LIST");
    (void)base.WriteMessage();
    (void)base.SetLastRead(base.GetHighestNumber());
    Walk(base);
    (void)base.CloseArea();
  }
  return 0;
}
