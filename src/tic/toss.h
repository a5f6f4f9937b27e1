// The TOSS command: received archives unpacked, every TIC in the inbound
// checked, accepted files placed, described, recorded and forwarded, rejected
// TICs moved to BAD.
#pragma once

#include "config/config.h"
#include "config/config_file.h"
#include "outbound/outbound.h"
#include "tic/run_context.h"
#include "tic/run_lists.h"

namespace kv {

// Reject reasons of the toss, written into rejected TICs.
enum tRejectReason : uint8_t {
  rrNone = 0,
  rrNotInInbound = 1,
  rrCrc = 2,
  rrUnknownArea = 3,
  rrNotConnected = 4,
  rrNotSendConnected = 5,
  rrPassword = 6,
  rrMoveFailed = 7,
  rrDupe = 8,
  rrNotForUs = 9,
  rrUnlistedSender = 10,
};

[[nodiscard]] std::string_view RejectText(uint8_t reason);

// The exit code: 0, or 6 / 8 when the ArcList / PTList cannot be opened, or
// 255 when a signal stopped the toss between two archives or TICs.
// `lists` receives what the run collected, for the announcements; it is
// marked complete when the toss came to its end.
[[nodiscard]] int Toss(tRun& run, tRunLists& lists);

}  // namespace kv
