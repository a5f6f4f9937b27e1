// CRC-32 throughput: the two block routines on buffers in and beyond the
// caches, and FileCrc32 on a large file that the host has cached.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "platform/host_platform.h"
#include "util/crc32.h"
#include "util/crc32_impl.h"

namespace kv {
namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kFileSize = 256 * kMiB;

// All callers share one string: a call with another size refills it, so a reference from an
// earlier call then sees the new contents. Seeding with the size gives the same bytes for the same
// size on every run.
const std::string& Buffer(size_t size) {
  static std::string data;
  if (data.size() != size) {
    std::mt19937_64 gen(size);
    data.resize(size);
    for (char& c : data) c = static_cast<char>(gen());
  }
  return data;
}

void Run(benchmark::State& state, uint32_t (*update)(uint32_t, const char*, size_t)) {
  const std::string& data = Buffer(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The register starts at all ones and is not inverted at the end, as only the time counts.
    // DoNotOptimize keeps the unused result from being optimised away.
    benchmark::DoNotOptimize(update(0xFFFFFFFFu, data.data(), data.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_Crc32Slicing(benchmark::State& state) { Run(state, Crc32UpdateSlicing); }

void BM_Crc32Clmul(benchmark::State& state) {
  if (!Crc32HasClmul()) {
    state.SkipWithError("no carry-less multiplication on this CPU");
    return;
  }
  Run(state, Crc32UpdateClmul);
}

void BM_Crc32Update(benchmark::State& state) { Run(state, Crc32Update); }

BENCHMARK(BM_Crc32Slicing)->Arg(1 * kMiB)->Arg(64 * kMiB);
BENCHMARK(BM_Crc32Clmul)->Arg(1 * kMiB)->Arg(64 * kMiB);
BENCHMARK(BM_Crc32Update)->Arg(1 * kMiB)->Arg(64 * kMiB);

// A temporary file of kFileSize bytes, removed at the end of the program.
class tTempFile {
 public:
  explicit tTempFile(tPlatform& platform) : platform_(platform) {
    std::string dir = platform.GetEnv("TMPDIR").value_or("/tmp");
    // Each early return leaves ok_ false; the destructor still removes a partly written file,
    // because it goes by path_ and not by ok_.
    if (platform.CreateUnique(dir, path_) != kErrOk) return;
    std::unique_ptr<tFile> file;
    if (platform.Open(path_, omReadWrite, file) != kErrOk) return;
    const std::string& block = Buffer(kMiB);
    // Writes the same 1 MiB block 256 times. kFileSize must stay a multiple of the block, or the
    // file would end up longer than the size used for the throughput.
    for (size_t done = 0; done < kFileSize; done += block.size()) {
      if (file->Write(block) != kErrOk) return;
    }
    ok_ = file->Close() == kErrOk;
  }
  ~tTempFile() {
    if (!path_.empty()) (void)platform_.Remove(path_);
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  tPlatform& platform_;
  std::string path_;
  bool ok_ = false;
};

void BM_FileCrc32(benchmark::State& state) {
  static std::unique_ptr<tPlatform> platform = MakeHostPlatform();
  // Static, so the file is written once even when the library calls this function repeatedly. It
  // must be declared after platform: statics are destroyed in reverse order, and its destructor
  // still needs the platform.
  static tTempFile file(*platform);
  if (!file.Ok()) {
    state.SkipWithError("could not write the temporary file");
    return;
  }
  uint32_t crc = 0;
  benchmark::DoNotOptimize(FileCrc32(*platform, file.Path(), crc));  // brings it into the cache
  for (auto _ : state) benchmark::DoNotOptimize(FileCrc32(*platform, file.Path(), crc));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// Wall-clock time makes waiting for reads count, which CPU time would leave out.
BENCHMARK(BM_FileCrc32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv

BENCHMARK_MAIN();
