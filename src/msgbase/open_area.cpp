/*
 * Turns an area identifier into an open message base: the first character picks the format's
 * class, the rest becomes the area path, and the result carries either the open object or the step
 * that failed.
 */
#include "msgbase/open_area.h"

#include "msgbase/ezycom_msg.h"
#include "msgbase/fido_msg.h"
#include "msgbase/hudson_msg.h"
#include "msgbase/jam_msg.h"
#include "msgbase/squish_msg.h"

namespace kv {

std::unique_ptr<tMsgBase> MakeMsgBase(tPlatform& platform, char letter) {
  switch (letter) {
    case 'F':
    case 'f':
      return std::make_unique<tFidoMsgBase>(platform);
    case 'S':
    case 's':
      return std::make_unique<tSquishMsgBase>(platform);
    case 'J':
    case 'j':
      return std::make_unique<tJamMsgBase>(platform);
    case 'H':
    case 'h':
      return std::make_unique<tHudsonMsgBase>(platform);
    case 'E':
    case 'e':
      return std::make_unique<tEzycomMsgBase>(platform);
    default:
      return nullptr;
  }
}

tOpenedArea OpenMsgArea(tPlatform& platform, std::string_view identifier) {
  tOpenedArea opened;
  opened.Letter = identifier.empty() ? '\0' : identifier.front();
  std::unique_ptr<tMsgBase> base = MakeMsgBase(platform, opened.Letter);
  if (!base) {
    opened.Result = oaInvalidLetter;
    return opened;
  }
  // An empty identifier has already returned above, so there is one character to drop:
  // "FC:\FD\NETMAIL" leaves "C:\FD\NETMAIL".
  base->SetAreaPath(identifier.substr(1));
  // Asked before OpenArea, which may create the area; afterwards Created could no longer be told.
  const bool existed = base->AreaExists();
  opened.Code = base->OpenArea();
  if (opened.Code != 0) {
    opened.Result = oaOpenFailed;
    return opened;
  }
  opened.Result = oaOpened;
  opened.Created = !existed;
  opened.Base = std::move(base);
  return opened;
}

}  // namespace kv
