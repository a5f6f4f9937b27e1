// The MSGID serial counter shared by FileFix responses and the announcements.
#pragma once

#include <string>

#include "config/config.h"
#include "platform/platform.h"

namespace kv {

// The next serial as eight lower-case hexadecimal digits; advances the counter
// in MSGIDFILE. A missing or unreadable counter starts at 1; a counter that
// cannot be written back does not withhold the serial.
[[nodiscard]] std::string NextMsgIdSerial(tPlatform& platform, const tConfig& config);

}  // namespace kv
