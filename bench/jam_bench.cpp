// The cost of writing one message into a JAM base, in an empty base and in
// one that already holds 100,000 messages, side by side. A write touches
// only the ends of the files and the base header, so the two should cost
// about the same.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "fakes/scratch_dir.h"
#include "msg_walk.h"
#include "msgbase/jam_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

tPlatform& Host() {
  static std::unique_ptr<tPlatform> platform = MakeHostPlatform();
  return *platform;
}

int16_t WriteOne(tJamMsgBase& jam, int n) {
  jam.StartNewMessage();
  (void)jam.SetTo("Harry Hub");
  (void)jam.SetDest(ParseAddress("2:240/1"));
  (void)jam.SetFrom("Kelvane");
  (void)jam.SetOrig(ParseAddress("2:240/500"));
  (void)jam.SetSubject("FileFix response");
  (void)jam.SetLocal(true);
  (void)jam.WriteLine("\x01MSGID: 2:240/500 " + std::to_string(n));
  (void)jam.WriteLine("FILES linked.");
  (void)jam.WriteLine("--- Kelvane");
  return jam.WriteMessage();
}

// A scratch base holding `count` messages, made once per size and kept for
// the program's run.
std::string BaseWith(int count) {
  static std::map<int, std::unique_ptr<tScratchDir>> dirs;
  auto& dir = dirs[count];
  if (!dir) {
    dir = std::make_unique<tScratchDir>(Host());
    tJamMsgBase jam(Host());
    jam.SetAreaPath(dir->Path() + "/net");
    if (jam.CreateArea(0, 0) != 0 || jam.OpenArea() != 0) return {};
    jam.SetAreaKind(akNetmail);
    for (int n = 0; n < count; ++n) {
      if (WriteOne(jam, n) != 0) return {};
    }
    (void)jam.CloseArea();
  }
  return dir->Path() + "/net";
}

void BM_JamWriteMessage(benchmark::State& state) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  tJamMsgBase jam(Host());
  jam.SetAreaPath(path);
  if (path.empty() || jam.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  jam.SetAreaKind(akNetmail);
  int n = 0;
  for (auto _ : state) {
    if (WriteOne(jam, ++n) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["messages"] = jam.GetHighestNumber();
  (void)jam.CloseArea();
}

BENCHMARK(BM_JamWriteMessage)->Arg(0)->Arg(100000)->Iterations(20000);

// SCAN's walk over a netmail area of 1,000 and of 10,000 messages: the time
// per header (items per second) stays the same.
void BM_JamScanWalk(benchmark::State& state) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  tJamMsgBase jam(Host());
  jam.SetAreaPath(path);
  if (path.empty() || jam.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  jam.SetAreaKind(akNetmail);
  WalkEveryHeader(state, jam);
  (void)jam.CloseArea();
}

BENCHMARK(BM_JamScanWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
