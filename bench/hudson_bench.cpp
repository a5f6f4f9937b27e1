// The cost of writing one message into a Hudson base, in an empty base and
// in one that already holds 30,000 messages, side by side. A write appends
// at the ends of the files and rewrites the counters only, so the two should
// cost about the same.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "fakes/scratch_dir.h"
#include "msg_walk.h"
#include "msgbase/hudson_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

tPlatform& Host() {
  static std::unique_ptr<tPlatform> platform = MakeHostPlatform();
  return *platform;
}

int16_t WriteOne(tHudsonMsgBase& base, int n) {
  base.StartNewMessage();
  (void)base.SetTo("Harry Hub");
  (void)base.SetDest(ParseAddress("2:240/1"));
  (void)base.SetFrom("Kelvane");
  (void)base.SetOrig(ParseAddress("2:240/500"));
  (void)base.SetSubject("FileFix response");
  (void)base.SetAttrs(maLocal, true);
  (void)base.WriteLine("\x01MSGID: 2:240/500 " + std::to_string(n));
  (void)base.WriteLine("FILES linked.");
  (void)base.WriteLine("--- Kelvane");
  return base.WriteMessage();
}

// The area path of a scratch base holding `count` messages on board 1, made
// once per size and kept for the program's run.
std::string BaseWith(int count) {
  static std::map<int, std::unique_ptr<tScratchDir>> dirs;
  auto& dir = dirs[count];
  if (!dir) {
    dir = std::make_unique<tScratchDir>(Host());
    tHudsonMsgBase base(Host());
    base.SetAreaPath("001" + dir->Path());
    if (base.OpenArea() != 0) return {};
    base.SetAreaKind(akNetmail);
    for (int n = 0; n < count; ++n) {
      if (WriteOne(base, n) != 0) return {};
    }
    (void)base.CloseArea();
  }
  return "001" + dir->Path();
}

void BM_HudsonWriteMessage(benchmark::State& state) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  tHudsonMsgBase base(Host());
  base.SetAreaPath(path);
  if (path.empty() || base.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  base.SetAreaKind(akNetmail);
  int n = 0;
  for (auto _ : state) {
    if (WriteOne(base, ++n) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["messages"] = base.GetHighestNumber();
  (void)base.CloseArea();
}

// 16-bit message numbers: the full base stays below 65,535 with the writes.
BENCHMARK(BM_HudsonWriteMessage)->Arg(0)->Arg(30000)->Iterations(5000);

// SCAN's walk over a board of 1,000 and of 10,000 messages: the time per
// header (items per second) stays the same.
void BM_HudsonScanWalk(benchmark::State& state) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  tHudsonMsgBase base(Host());
  base.SetAreaPath(path);
  if (path.empty() || base.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  base.SetAreaKind(akNetmail);
  WalkEveryHeader(state, base);
  (void)base.CloseArea();
}

BENCHMARK(BM_HudsonScanWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
