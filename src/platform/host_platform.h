// The POSIX host behind tPlatform.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace kv {

[[nodiscard]] std::unique_ptr<tPlatform> MakeHostPlatform();

// Makes SIGINT, SIGTERM and SIGHUP ask the run to stop (Interruption() names
// the signal from then on); a second one of them ends the process at once
// with "^C" on the console and exit code 255.
void InstallBreakHandler();

}  // namespace kv
