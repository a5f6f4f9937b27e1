// Packed mail of the inbound (ARCNAMES) unpacked so that no archive can
// replace what waits there: into a scratch directory of the inbound, from
// which only new names are moved in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"

namespace kv {

// The scratch directories in the inbound: ".kvunpack.{pid}.{hex}", hidden,
// so that neither the archive search nor the TIC search sees them.
constexpr std::string_view kUnpackScratchPrefix = ".kvunpack.";

enum tInboundUnpack : uint8_t {
  iuUnpacked,  // every member is in the inbound now: the archive may go
  iuFailed,    // not unpacked (the unpacker failed): the archive stays
  iuRefused,   // refused (logged at level 1): the archive belongs in BAD
};

// Unpacks the archive with the unpacker of that number into a scratch
// directory in the inbound, within UNPACKMAXMB and UNPACKMAXFILES, and moves
// its members in. Refused, with nothing moved in, when the archive grows
// past the bounds, holds anything but plain files (a directory, a link, a
// hidden name), holds two names that differ only in letter case, or holds a
// name the inbound holds already in any letter case, unless that file is
// the same byte for byte (an earlier, killed run moved it in): such a member
// is dropped. The scratch directory is removed in every case.
[[nodiscard]] tInboundUnpack UnpackIntoInbound(tPlatform& platform, tLog& log,
                                               const tConfig& config, uint8_t number,
                                               const std::string& archive);

}  // namespace kv
