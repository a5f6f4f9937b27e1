// Message areas from their identifiers. An identifier is the format letter
// (S Squish, J JAM, F *.MSG, H Hudson, E Ezycom; either case) followed by the
// format's area path, as in "FC:\FD\NETMAIL".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgbase/msg_base.h"
#include "platform/platform.h"

namespace kv {

// A new, unopened object of the format the letter names; nullptr for a
// letter that names no format.
[[nodiscard]] std::unique_ptr<tMsgBase> MakeMsgBase(tPlatform& platform, char letter);

enum tOpenAreaResult : uint8_t {
  oaOpened,         // Base is open and ready
  oaInvalidLetter,  // the identifier's first character names no format
  oaOpenFailed,     // OpenArea returned Code; the object is already gone
};

struct tOpenedArea {
  tOpenAreaResult Result = oaInvalidLetter;
  char Letter = '\0';    // the identifier's first character, as written
  int16_t Code = 0;      // OpenArea's result when it failed
  bool Created = false;  // the area did not exist: OpenArea made it
  std::unique_ptr<tMsgBase> Base;
};

// The opening steps every caller performs: the object by letter, SetAreaPath
// with the rest of the identifier, OpenArea. The caller logs its own lines,
// then sets the area kind (and, where it matters, the default zone), uses the
// area, and calls CloseArea.
[[nodiscard]] tOpenedArea OpenMsgArea(tPlatform& platform, std::string_view identifier);

}  // namespace kv
