// The HATCH command: a new file and its TIC into the inbound, for the next toss.
#pragma once

#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "context/run_context.h"

namespace kv {

// The exit code of the command.
[[nodiscard]] int Hatch(tRun& run);

// The configured area of that tag, in any letter case; none for an unknown
// tag and for an auto-create template, which the toss takes for no area.
[[nodiscard]] const tFileArea* FindHatchArea(const tConfig& config, std::string_view tag);

// The address this system uses in the area: its ADDR, or the main address
// when it names none (empty when there is no address at all).
[[nodiscard]] tAddress AreaOwnAddress(const tConfig& config, const tFileArea& area);

}  // namespace kv
