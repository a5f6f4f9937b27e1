// The POSIX host behind tPlatform.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace kv {

[[nodiscard]] std::unique_ptr<tPlatform> MakeHostPlatform();

// Makes SIGINT end the process with "^C" on the console and exit code 255.
void InstallBreakHandler();

}  // namespace kv
