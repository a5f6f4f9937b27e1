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
// The address the system uses in the area, by value: empty when there is
// no address at all.
[[nodiscard]] inline tAddress OwnAddressIn(const tConfig& config, const tFileArea& area) {
  const tAddress* own = AreaOwnAddress(config, area);
  return own != nullptr ? *own : tAddress();
}

}  // namespace kv
