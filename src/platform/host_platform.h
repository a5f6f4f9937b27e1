// The POSIX host behind tPlatform.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace kv {

[[nodiscard]] std::unique_ptr<tPlatform> MakeHostPlatform();

// Makes SIGINT, SIGTERM and SIGHUP ask the run to stop (Interruption() names
// the signal from then on); a second one of them ends the process at once
// with "^C" on the console and exit code 255.
void InstallBreakHandler();

// The copy_file_range calls this process has made, so that the host's tests
// can tell which copies asked the kernel for it.
[[nodiscard]] uint64_t KernelRangeCopyCalls();

}  // namespace kv
