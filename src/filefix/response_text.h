// The texts of FileFix responses: one line or a list per response code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "filefix/filefix.h"

namespace kv {

// The area's tag padded with blanks to 30 characters, then its description.
[[nodiscard]] std::string AreaLine(const tFileArea& area);
[[nodiscard]] std::string AreaLine(std::string_view tag, std::string_view desc);

// The text of the answer that an area was asked for at an uplink
// (frRequestedFromUplink): "{tag} requested from uplink {name} ({address})".
[[nodiscard]] std::string UplinkRequestText(std::string_view tag, const tUplink& uplink);

// The body lines of the response with this code: what stands between the
// MSGID line and the closing empty line. The lists need the link; without
// one (an unlisted sender) they are empty apart from their headings. The
// list of frUplinkAreaList comes in the text, one line after each "\n".
[[nodiscard]] std::vector<std::string> ResponseBody(const tConfig& config, const tUser* link,
                                                    tResponseCode code, std::string_view text);

}  // namespace kv
