// Fuzz target: a *.MSG file of any bytes in a netmail area is scanned as
// SCAN reads it: header, addresses, every text line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fakes/mem_platform.h"
#include "msgbase/fido_msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::tMemPlatform platform;
  (void)platform.WriteFile("C:\\MAIL\\1.MSG",
                           std::string_view(reinterpret_cast<const char*>(data), size));
  kv::tFidoMsgBase base(platform);
  base.SetDefaultZone(0);
  base.SetAreaPath("C:\\MAIL");
  if (base.OpenArea() != 0) return 0;
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
    base.ReadHeader();
    (void)base.GetSubject();
    (void)base.GetOrig();
    (void)base.GetDest();
    base.RewindText();
    for (int lines = 0; !base.EndOfText() && lines < 100000; ++lines) (void)base.ReadLine();
  }
  (void)base.CloseArea();
  return 0;
}
