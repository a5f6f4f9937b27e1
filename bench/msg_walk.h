// The walk SCAN makes over a netmail area: every message once, its header
// read. Benchmarks time it per header over bases of different sizes; a
// format that reads each header once costs the same per header in each.
#pragma once

#include <benchmark/benchmark.h>

#include "msgbase/msg_base.h"

namespace kv {

inline void WalkEveryHeader(benchmark::State& state, tMsgBase& base) {
  int64_t headers = 0;
  for (auto _ : state) {
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.ReadHeader();
      ++headers;
    }
  }
  state.SetItemsProcessed(headers);
  state.counters["messages"] =
      static_cast<double>(headers) / static_cast<double>(state.iterations());
}

}  // namespace kv
