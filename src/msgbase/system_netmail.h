// Netmail that this system writes to a link in its own name, as FileFix
// answers and as MAINT tells the links whose uplink requests it drops: the
// netmail area opened and logged as SCAN opens it, the address a netmail to a
// link comes from, and one message with its MSGID line, the body, an empty
// line and the tear line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "msgbase/msg_base.h"
#include "msgbase/msgid.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// The subject of FileFix's answers.
constexpr std::string_view kFileFixSubject = "FileFix response";

// The first of the system's addresses in the zone, else the main address.
[[nodiscard]] tAddress SystemAddressFor(const tConfig& config, uint16_t zone);
// Where a netmail to the link comes from: its OWNADDR when set, else the
// system's address in its zone.
[[nodiscard]] tAddress OriginTowards(const tConfig& config, const tUser& link);

// The NETMAIL area, opened; nullptr when it cannot be used, the failure
// logged at level 1 with the identifier (its letter, when that is wrong).
[[nodiscard]] std::unique_ptr<tMsgBase> OpenNetmailArea(tPlatform& platform, tLog& log,
                                                        const tConfig& config);
// Closes it; a failure is logged at level 1.
void CloseNetmailArea(tLog& log, tMsgBase& base);

struct tSystemNetmail {
  std::string To;
  tAddress Dest;
  tAddress Orig;
  std::string Subject;
  int32_t ReplyTo = 0;     // the number of the message it answers; 0: none
  std::string ReplyMsgId;  // that message's MSGID data, for the REPLY line
  std::vector<std::string> Body;
};

// Writes the netmail into `out`: from the product's name, local and private,
// kill/sent as DELRSP says, dated now, its MSGID serial the next of
// `serials`. The result of WriteMessage.
[[nodiscard]] int16_t WriteSystemNetmail(tPlatform& platform, const tConfig& config,
                                         tMsgIdSerials& serials, tMsgBase& out,
                                         const tSystemNetmail& mail);

}  // namespace kv
