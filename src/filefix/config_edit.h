// The changes FileFix makes to a link's block of the USER section in the
// configuration file model; Shutdown writes the file back.
//
// Every value written here is an area tag taken from the configuration, a
// fixed text ("Yes", "No", a packer number) or a new password that has been
// checked to be one word of printable characters without ";", so a request
// cannot add entries, comments or sections of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "config/keywords.h"
#include "context/log.h"

namespace kv {

// Puts the cursor on the first ADDR entry of USER whose address matches the
// link's; false, logged at level 1, when there is none.
[[nodiscard]] bool SeekLinkAddr(tConfigFile& file, tLog& log, const tUser& link);

// An "Area" entry for the tag right after the link's ADDR entry; false when
// the link's block was not found.
[[nodiscard]] bool InsertAreaLine(tConfigFile& file, tLog& log, const tUser& link,
                                  std::string_view tag);

// Deletes the first AREA entry of the link's block for the tag (the value
// before its first comma, in any case); that tag in upper case, or nullopt
// when nothing was deleted.
[[nodiscard]] std::optional<std::string> RemoveAreaLine(tConfigFile& file, tLog& log,
                                                        const tUser& link, std::string_view tag);

// Puts the cursor on the first AREA entry of the link's block for the tag
// (the value before its first comma, in any case); that tag in upper case,
// or nullopt when there is none.
[[nodiscard]] std::optional<std::string> SeekAreaLine(tConfigFile& file, tLog& log,
                                                      const tUser& link, std::string_view tag);

// Sets or clears the letter P (paused) of the link's AREA entry for the tag,
// keeping its R and S: "TAG" paused is "TAG,RP", and "TAG,RP" resumed is
// "TAG" again. False when the entry was not found.
[[nodiscard]] bool WriteAreaPause(tConfigFile& file, tLog& log, const tUser& link,
                                  std::string_view tag, bool paused);

// Replaces the value of the keyword (a row of [USER]) in the link's block,
// or adds the entry at the end of the block, spelt as the row writes it;
// false when the link's block was not found.
[[nodiscard]] bool WriteLinkSetting(tConfigFile& file, tLog& log, const tUser& link,
                                    const tKeyword& word, std::string_view value);

}  // namespace kv
