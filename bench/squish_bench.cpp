// The cost of appending one message to a Squish base on the host, in bases
// of 1,000, 10,000 and 100,000 messages: by an object that stays open (a
// SCAN writing its answers) and by one opened for the message alone (an
// announcement). An append reads the base header, the last frame's header
// and the free chain, never the index, so the cost per message is the same
// at every size.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "fakes/scratch_dir.h"
#include "msg_walk.h"
#include "msgbase/squish_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

tPlatform& Host() {
  static std::unique_ptr<tPlatform> platform = MakeHostPlatform();
  return *platform;
}

int16_t WriteOne(tMsgBase& base, int n) {
  tMsgHeader header;
  header.To = "Sysop";
  header.From = "File Bot";
  header.Subject = "New files";
  header.Date = "03-05-01";
  header.Time = "09:07";
  std::string text;
  AddTextLine(text, "\x01MSGID: 2:240/500 " + std::to_string(n));
  for (int line = 0; line < 10; ++line) {
    AddTextLine(text, "FILE.ZIP     12345 A file announced in the area");
  }
  return base.WriteMessage(header, text);
}

// A scratch base holding `count` messages, made once per size and kept for
// the program's run; empty when it could not be made.
std::string BaseWith(int count) {
  static std::map<int, std::unique_ptr<tScratchDir>> dirs;
  auto& dir = dirs[count];
  if (!dir) {
    dir = std::make_unique<tScratchDir>(Host());
    tSquishMsgBase base(Host());
    base.SetAreaPath(dir->Path() + "/echo");
    if (base.CreateArea(0, 0) != 0 || base.OpenArea() != 0 || !base.LockArea()) return {};
    for (int n = 0; n < count; ++n) {
      if (WriteOne(base, n) != 0) return {};
    }
    (void)base.UnlockArea();
    (void)base.CloseArea();
  }
  return dir->Path() + "/echo";
}

void BM_SquishWrite(benchmark::State& state) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  tSquishMsgBase base(Host());
  base.SetAreaPath(path);
  if (path.empty() || base.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    if (WriteOne(base, ++n) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["messages"] = static_cast<double>(base.GetMessageCount());
  (void)base.CloseArea();
}

BENCHMARK(BM_SquishWrite)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

// Open, one message, close: what an announcement pays in each area.
void BM_SquishOpenWriteClose(benchmark::State& state) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("no base");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    tSquishMsgBase base(Host());
    base.SetAreaPath(path);
    if (base.OpenArea() != 0 || WriteOne(base, ++n) != 0 || base.CloseArea() != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
}

BENCHMARK(BM_SquishOpenWriteClose)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000);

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
