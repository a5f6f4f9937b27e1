// Fuzz target: a Squish base of any bytes (.sqd and .sqi, split at a point
// the input's first two bytes name) is walked as SCAN walks it, then
// written to: a header update, a deletion, a new message and the walk again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fakes/mem_platform.h"
#include "msgbase/squish_msg.h"

namespace {

void Walk(kv::tSquishMsgBase& base) {
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    (void)base.GetTo();
    (void)base.GetOrig();
    (void)base.GetDate();
    base.RewindText();
    for (int lines = 0; !base.EndOfText() && lines < 100000; ++lines) (void)base.ReadLine();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t split = 2 + (static_cast<uint8_t>(in[0]) | static_cast<uint8_t>(in[1]) << 8) * 4;
  const std::string_view body = in.substr(2);
  const std::string_view sqd = body.substr(0, std::min<size_t>(body.size(), split - 2 + 256));
  const std::string_view sqi = body.substr(sqd.size());
  kv::tMemPlatform platform;
  (void)platform.WriteFile("C:\\SQ\\NET.sqd", sqd);
  (void)platform.WriteFile("C:\\SQ\\NET.sqi", sqi);
  kv::tSquishMsgBase base(platform);
  base.SetAreaPath("C:\\SQ\\NET");
  if (base.OpenArea() != 0) return 0;
  Walk(base);
  base.SeekFirst(1);
  base.ReadHeader();
  base.SetAttrs(kv::maReceived, true);
  (void)base.UpdateHeader();
  (void)base.KillMessage();
  base.StartNewMessage();
  base.SetTo("FileFix");
  base.WriteLine("%LIST");
  (void)base.WriteMessage();
  Walk(base);
  (void)base.CloseArea();
  return 0;
}
