// The SCAN command: FileFix requests in the netmail area processed and answered.
#pragma once

#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "tic/run_context.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int Scan(tRun& run);

// Whether a netmail to this name is for the file-area manager: some MGRNAMES
// entry occurs in the name (both upper-cased) at a place where it ends the
// name or is followed by a blank.
[[nodiscard]] bool IsForManager(const tConfig& config, std::string_view toName);

}  // namespace kv
