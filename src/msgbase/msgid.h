// MSGID lines of new messages and their serial counter, shared by FileFix
// responses and the announcements.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// The next serial as eight lower-case hexadecimal digits; advances the counter
// in counterFile (MSGIDFILE). A missing or unreadable counter starts at 1; a
// counter that cannot be written back does not withhold the serial.
[[nodiscard]] std::string NextMsgIdSerial(tPlatform& platform, std::string_view counterFile);

// ^A "MSGID: {address with domain} {serial}".
[[nodiscard]] std::string MsgIdLine(const tAddress& addr, std::string_view serial);

}  // namespace kv
