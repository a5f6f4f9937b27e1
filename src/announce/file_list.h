// The text both announcements share: the list of an area's new files, and
// the date, MSGID and tear lines of a new message.
#pragma once

#include <string>

#include "msgbase/msg_base.h"
#include "platform/platform.h"
#include "tic/run_lists.h"
#include "util/address.h"

namespace kv {

// "Area: {tag}", a ruler, then one entry per file: name, date, size and
// description, the description's further lines indented to its column.
void WriteFileList(tMsgBase& base, const tNewFileArea& area);

// SetDate and SetTime with the clock's now, as MM-DD-YY and HH:MM.
void StampNow(tMsgBase& base, tPlatform& platform);

// ^A "MSGID: {address with domain} {serial}".
[[nodiscard]] std::string MsgIdLine(const tAddress& addr, const std::string& serial);

// "--- " and the product name with its version.
[[nodiscard]] std::string TearLine();

}  // namespace kv
