// A run on the in-memory host for the hatch commands: node 2:240/500 (and
// 2:240/501) with LOCALPWD=LOCAL, its inbound in C:\FIDO\INBOUND and the
// FILEAREAS section a test gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fakes/faulty_platform.h"
#include "fakes/mem_platform.h"
#include "run/run.h"

namespace kv::test {

constexpr const char* kInbound = "C:\\FIDO\\INBOUND";

class tHatchWorld {
 public:
  // FILEAREAS lines separated by "\n".
  explicit tHatchWorld(
      std::string_view fileAreas = "AREA=FILES\nPATH=C:\\FILES\\A\nADDR=2:240/500\n");

  // The configuration was read without a fatal error.
  [[nodiscard]] bool Ready() const { return ready_; }
  // "{level} {text}" of every log line after the configuration was read.
  [[nodiscard]] std::vector<std::string> Log();
  // Names of the TICs in the inbound, and the text of the only one (empty
  // when there is not exactly one).
  [[nodiscard]] std::vector<std::string> Tics();
  [[nodiscard]] std::string OnlyTic();
  // The FILEAREAS section of the configuration file as it would be written.
  [[nodiscard]] std::string FileAreasText() const;

  tMemPlatform Mem;
  // The run works through Faulty, so a test can make single calls fail.
  tFaultyPlatform Faulty{Mem};
  tOwnedRun Run{Faulty};

 private:
  size_t logStart_ = 0;
  bool ready_ = false;
};

}  // namespace kv::test
