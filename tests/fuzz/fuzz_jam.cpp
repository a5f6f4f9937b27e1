// Fuzz target: a JAM base of any bytes is scanned as SCAN reads it (every
// header, address and text line), its first message is marked and killed,
// a new message is written and the last-read record set. The input is cut
// into the four files: two length words, then .jhr, .jdx and the rest
// shared by .jdt and .jlr. An even first byte puts a valid base header in
// front of .jhr, so the fuzzer reaches the messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/mem_platform.h"
#include "msgbase/jam_layout.h"
#include "msgbase/jam_msg.h"

namespace {

std::string_view Take(std::string_view& in, size_t len) {
  std::string_view part = in.substr(0, len);
  in.remove_prefix(part.size());
  return part;
}

size_t Word(std::string_view& in) {
  std::string_view w = Take(in, 2);
  return w.size() < 2 ? 0 : static_cast<uint8_t>(w[0]) | (static_cast<uint8_t>(w[1]) << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const bool validBase = !in.empty() && (static_cast<uint8_t>(in[0]) & 1) == 0;
  const size_t jhrLen = Word(in);
  const size_t jdxLen = Word(in);
  std::string jhr;
  if (validBase) kv::jam::EncodeBaseHeader(kv::jam::tBaseHeader{}, jhr);
  jhr += Take(in, jhrLen);
  std::string_view jdx = Take(in, jdxLen);
  std::string_view jdt = Take(in, in.size() / 2);
  std::string_view jlr = in;

  kv::tMemPlatform platform;
  (void)platform.WriteFile("C:\\JAM\\NET.jhr", jhr);
  (void)platform.WriteFile("C:\\JAM\\NET.jdx", jdx);
  (void)platform.WriteFile("C:\\JAM\\NET.jdt", jdt);
  (void)platform.WriteFile("C:\\JAM\\NET.jlr", jlr);
  kv::tJamMsgBase base(platform);
  base.SetAreaPath("C:\\JAM\\NET");
  if (base.OpenArea() != 0) return 0;
  base.SetAreaKind(kv::akNetmail);
  int walked = 0;
  for (base.SeekFirst(1); base.SeekFound() && walked < 100000; base.SeekNext(), ++walked) {
    base.ReadHeader();
    (void)base.GetFrom();
    (void)base.GetOrig();
    (void)base.GetDest();
    (void)base.GetShownNumber();
    base.RewindText();
    for (int lines = 0; !base.EndOfText() && lines < 100000; ++lines) (void)base.ReadLine();
  }
  base.SeekFirst(1);
  if (base.SeekFound()) {
    base.ReadHeader();
    (void)base.SetAttrs(kv::maReceived, true);
    (void)base.UpdateHeader();
    (void)base.KillMessage();
  }
  base.StartNewMessage();
  (void)base.SetTo("FileFix");
  (void)base.WriteLine("text");
  (void)base.WriteMessage();
  (void)base.GetLastRead();
  (void)base.SetLastRead(base.GetHighestNumber());
  (void)base.CloseArea();
  return 0;
}
