// The cost of writing one message into an Ezycom area, in an empty area and
// in one that already holds 100,000 messages, side by side. A write appends
// to the ends of the area's files and touches one word and one record of
// the root's files, so the two should cost about the same.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "fakes/scratch_dir.h"
#include "msg_walk.h"
#include "msgbase/ezycom_msg.h"
#include "platform/host_platform.h"

namespace kv {
namespace {

tPlatform& Host() {
  static std::unique_ptr<tPlatform> platform = MakeHostPlatform();
  return *platform;
}

int16_t WriteOne(tEzycomMsgBase& ezy, int n) {
  ezy.StartNewMessage();
  (void)ezy.SetTo("Harry Hub");
  (void)ezy.SetDest(ParseAddress("2:240/1"));
  (void)ezy.SetFrom("Kelvane");
  (void)ezy.SetOrig(ParseAddress("2:240/500"));
  (void)ezy.SetSubject("FileFix response");
  (void)ezy.SetAttrs(maLocal, true);
  (void)ezy.SetDate("03-05-01");
  (void)ezy.SetTime("09:07");
  (void)ezy.WriteLine("\x01MSGID: 2:240/500 " + std::to_string(n));
  (void)ezy.WriteLine("FILES linked.");
  (void)ezy.WriteLine("--- Kelvane");
  return ezy.WriteMessage();
}

// A scratch area 0001 holding `count` messages, made once per size and kept
// for the program's run.
std::string AreaWith(int count) {
  static std::map<int, std::unique_ptr<tScratchDir>> dirs;
  auto& dir = dirs[count];
  if (!dir) {
    dir = std::make_unique<tScratchDir>(Host());
    tEzycomMsgBase ezy(Host());
    ezy.SetAreaPath("0001" + dir->Path() + "/ezy");
    if (ezy.CreateArea(0, 0) != 0 || ezy.OpenArea() != 0) return {};
    ezy.SetAreaKind(akNetmail);
    for (int n = 0; n < count; ++n) {
      if (WriteOne(ezy, n) != 0) return {};
    }
    (void)ezy.CloseArea();
  }
  return "0001" + dir->Path() + "/ezy";
}

void BM_EzycomWriteMessage(benchmark::State& state) {
  const std::string id = AreaWith(static_cast<int>(state.range(0)));
  tEzycomMsgBase ezy(Host());
  ezy.SetAreaPath(id);
  if (id.empty() || ezy.OpenArea() != 0) {
    state.SkipWithError("no area");
    return;
  }
  ezy.SetAreaKind(akNetmail);
  int n = 0;
  for (auto _ : state) {
    if (WriteOne(ezy, ++n) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["messages"] = ezy.GetHighestNumber();
  (void)ezy.CloseArea();
}

BENCHMARK(BM_EzycomWriteMessage)->Arg(0)->Arg(100000)->Iterations(20000);

// SCAN's walk over a netmail area of 1,000 and of 10,000 messages: the time
// per header (items per second) stays the same.
void BM_EzycomScanWalk(benchmark::State& state) {
  const std::string id = AreaWith(static_cast<int>(state.range(0)));
  tEzycomMsgBase ezy(Host());
  ezy.SetAreaPath(id);
  if (id.empty() || ezy.OpenArea() != 0) {
    state.SkipWithError("no area");
    return;
  }
  ezy.SetAreaKind(akNetmail);
  WalkEveryHeader(state, ezy);
  (void)ezy.CloseArea();
}

BENCHMARK(BM_EzycomScanWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
