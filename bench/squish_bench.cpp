// Writing one message into a Squish base on the host: in an empty base and
// in one that already holds 100,000 messages, side by side. The index stays
// in memory and only the new record goes to disk, so the two should cost
// about the same.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fakes/scratch_dir.h"
#include "msg_walk.h"
#include "msgbase/squish_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

int16_t WriteOne(tMsgBase& base, int n) {
  base.StartNewMessage();
  base.SetTo("Sysop");
  base.SetFrom("File Bot");
  base.SetSubject("New files");
  base.SetDate("03-05-01");
  base.SetTime("09:07");
  base.WriteLine("\x01MSGID: 2:240/500 " + std::to_string(n));
  for (int line = 0; line < 10; ++line)
    base.WriteLine("FILE.ZIP     12345 A file announced in the area");
  return base.WriteMessage();
}

void BM_SquishWrite(benchmark::State& state) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  tSquishMsgBase base(*host);
  base.SetAreaPath(scratch.Path() + "/echo");
  if (base.CreateArea(0, 0) != 0 || base.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  const auto existing = static_cast<int>(state.range(0));
  if (!base.LockArea()) {
    state.SkipWithError("no lock");
    return;
  }
  for (int i = 0; i < existing; ++i) {
    if (WriteOne(base, i) != 0) {
      state.SkipWithError("fill failed");
      return;
    }
  }
  (void)base.UnlockArea();
  int n = existing;
  for (auto _ : state) {
    if (WriteOne(base, n++) != 0) state.SkipWithError("write failed");
  }
  state.counters["messages"] = static_cast<double>(base.GetMessageCount());
  (void)base.CloseArea();
}

BENCHMARK(BM_SquishWrite)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// SCAN's walk over a netmail area of 1,000 and of 10,000 messages: the time
// per header (items per second) stays the same.
void BM_SquishScanWalk(benchmark::State& state) {
  std::unique_ptr<tPlatform> host = MakeHostPlatform();
  tScratchDir scratch(*host);
  tSquishMsgBase base(*host);
  base.SetAreaPath(scratch.Path() + "/net");
  if (base.CreateArea(0, 0) != 0 || base.OpenArea() != 0 || !base.LockArea()) {
    state.SkipWithError("no base");
    return;
  }
  for (int i = 0; i < state.range(0); ++i) {
    if (WriteOne(base, i) != 0) {
      state.SkipWithError("fill failed");
      return;
    }
  }
  (void)base.UnlockArea();
  WalkEveryHeader(state, base);
  (void)base.CloseArea();
}

BENCHMARK(BM_SquishScanWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
