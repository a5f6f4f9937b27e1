// The cost of writing one message into a JAM base, in bases that already
// hold 1,000, 10,000 and 100,000 messages, side by side. A write touches
// only the ends of the files and the base header, so the cost per message
// should stay the same. Each message takes its MSGID serial from the run's
// counter, as FileFix answers and announcements do: once from the block the
// run reserved, and once rewriting the counter for every message, as a
// counter without blocks would.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "fakes/scratch_dir.h"
#include "msg_walk.h"
#include "msgbase/jam_msg.h"
#include "msgbase/msgid.h"
#include "platform/host_platform.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

tPlatform& Host() {
  static std::unique_ptr<tPlatform> platform = MakeHostPlatform();
  return *platform;
}

int16_t WriteOne(tJamMsgBase& jam, const std::string& serial) {
  jam.StartNewMessage();
  (void)jam.SetTo("Harry Hub");
  (void)jam.SetDest(ParseAddress("2:240/1"));
  (void)jam.SetFrom("Kelvane");
  (void)jam.SetOrig(ParseAddress("2:240/500"));
  (void)jam.SetSubject("FileFix response");
  (void)jam.SetAttrs(maLocal, true);
  (void)jam.WriteLine("\x01MSGID: 2:240/500 " + serial);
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
      if (WriteOne(jam, std::to_string(n)) != 0) return {};
    }
    (void)jam.CloseArea();
  }
  return dir->Path() + "/net";
}

// The counter rewritten, renamed and synced for each serial.
std::string OneSerialPerWrite(const std::string& counterFile) {
  static uint32_t next = 1;
  (void)ReplaceFileContent(Host(), counterFile, std::to_string(next + 1) + "\r\n");
  return HexLong(next++);
}

void JamWrites(benchmark::State& state, bool reservedSerials) {
  const std::string path = BaseWith(static_cast<int>(state.range(0)));
  tJamMsgBase jam(Host());
  jam.SetAreaPath(path);
  if (path.empty() || jam.OpenArea() != 0) {
    state.SkipWithError("no base");
    return;
  }
  jam.SetAreaKind(akNetmail);
  tScratchDir counterDir(Host());
  const std::string counterFile = counterDir.Path() + "/msgid.dat";
  tMsgIdSerials serials;
  for (auto _ : state) {
    const std::string serial =
        reservedSerials ? serials.Next(Host(), counterFile) : OneSerialPerWrite(counterFile);
    if (WriteOne(jam, serial) != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  state.counters["messages"] = jam.GetHighestNumber();
  (void)jam.CloseArea();
}

// The time of one iteration is the cost of one message.
void BM_JamWriteMessage(benchmark::State& state) { JamWrites(state, true); }
void BM_JamWriteMessageCounterPerWrite(benchmark::State& state) { JamWrites(state, false); }

BENCHMARK(BM_JamWriteMessage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JamWriteMessageCounterPerWrite)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(5000)
    ->Unit(benchmark::kMicrosecond);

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
