// The HATCH command: a new file and its TIC into the inbound, for the next toss.
#pragma once

#include <string_view>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "hatch/hatch_journal.h"
#include "tic/run_context.h"

namespace kv {

// The exit code of the command. It first finishes what killed hatches
// began (TakeUpKilledHatches); a request that one of them had done, or
// whose TIC from an earlier run still waits in the inbound, is not hatched
// again.
[[nodiscard]] int Hatch(tRun& run);

// Finishes the hatches that killed runs began, as the journal holds them: a
// file in the inbound gets its TIC, a TIC whole under its temporary name its
// name; a file not yet brought in is left where it was. The hatches whose
// file reached the inbound, with their TIC now or before.
[[nodiscard]] std::vector<tHatchStep> TakeUpKilledHatches(tRun& run, tHatchJournal& journal);
// One hatch of the file that the options name, begun in the journal before
// the file is brought in; its exit code. A request among `done` is not
// hatched again; with `twins`, neither is one whose TIC waits in the inbound.
[[nodiscard]] int HatchNamed(tRun& run, tHatchJournal& journal, const std::vector<tHatchStep>& done,
                             bool twins);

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
