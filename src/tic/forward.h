// Forwarding an accepted file to the other receiving links of its area.
#pragma once

#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "context/run_stats.h"
#include "outbound/outbound.h"
#include "platform/platform.h"
#include "tic/tic_file.h"
#include "tic/toss_journal.h"

namespace kv {

// What forwarding writes to besides the outbound: the ArcList and PTList,
// open for appending for the whole toss.
struct tForwardContext {
  tPlatform& Platform;
  tLog& Log;
  const tConfig& Config;
  tOutbound& Outbound;
  tFile& ArcList;
  tFile& PtList;
  // Hears of each link before it is served; none outside a toss.
  tTossJournal* Journal = nullptr;
  // Finishing a TIC that a killed run began: a link whose service had begun
  // gets only what it does not have yet.
  const tBegunTic* Begun = nullptr;
  // The links planned, with their TICs' names, when the journal named them
  // with the TIC's first record (PlanLinks).
  const std::vector<tBegunLink>* Planned = nullptr;
  // What ForwardTic left for a later run: links whose mailer was in a
  // session with them or calling them, and links whose queue did not take
  // the file or its TIC.
  size_t BusyLinks = 0;
  size_t UnqueuedLinks = 0;
  // Hears of each link that got the file; none outside a toss.
  tRunStats* Stats = nullptr;
};

// The links that are to get the file, each with the name of the TIC it is to
// get (empty for a link that gets the file alone): chosen before the file is
// placed, so that the journal names them all in the TIC's first record.
[[nodiscard]] std::vector<tBegunLink> PlanLinks(tPlatform& platform, const tConfig& config,
                                                const tTic& tic, const tFileArea& area);

// "{address} {unix hex} {Www Mmm d hh:mm:ss yyyy} Kelvane{version}", cut to 128.
[[nodiscard]] std::string PathLineText(const tAddress& addr, const tDateTime& now);

// Adds this system's Path and SeenBy data and the receivers' SeenBy entries,
// then sends the placed file (and a TIC where wanted) to every receiver.
// False when a link is left for a later run, which is then to finish the TIC:
// the outbound did not take something for it (logged there), or the mailer
// marks it busy (a level-2 line; its part of the outbound is not touched).
// The context counts which.
[[nodiscard]] bool ForwardTic(tForwardContext& ctx, tTic& tic, const tFileArea& area,
                              std::string_view placed);

// ForwardTic for one link alone, whatever its connection to the area: a
// file of the area sent again on the link's request, with a TIC made for it
// now. False, counted in the context as above, when the link waits.
[[nodiscard]] bool ForwardTicToLink(tForwardContext& ctx, tTic& tic, const tFileArea& area,
                                    std::string_view placed, const tUser& link);

// Keeps a passthrough file for a TIC that a later run is to finish: a PTList
// record that waits for the TIC itself, unless the PTList has it already.
void KeepForTic(tForwardContext& ctx, std::string_view ticPath, std::string_view placed);

// Sends the file, with or without a TIC, to one link; false when the outbound
// did not take the file or its TIC.
[[nodiscard]] bool SendToLink(tForwardContext& ctx, const tUser& link, const tTic& tic,
                              const tFileArea& area, std::string_view placed);

}  // namespace kv
