/*
 * Opens the netmail area, writes one message from the program itself and closes the area again. A
 * caller opens first, gives up on a null result, hands the base to WriteSystemNetmail and closes
 * it afterwards. OriginTowards picks a sender address for the message, leaning on SystemAddressFor
 * when the link has none of its own. A failed write is told by the return value alone.
 */
#include "msgbase/system_netmail.h"

#include "context/run_options.h"
#include "msgbase/msgid.h"
#include "msgbase/open_area.h"
#include "util/strings.h"

namespace kv {

tAddress SystemAddressFor(const tConfig& config, uint16_t zone) {
  for (const tAddress& addr : config.Addresses) {
    if (addr.Zone == zone) return addr;
  }
  // With no addresses configured the result is a default tAddress, since front() on an empty
  // vector is undefined.
  return config.Addresses.empty() ? tAddress() : config.Addresses.front();
}

tAddress OriginTowards(const tConfig& config, const tUser& link) {
  if (!AddressMatches(link.OwnAddr, tAddress())) return link.OwnAddr;
  return SystemAddressFor(config, link.Addr.Zone);
}

std::unique_ptr<tMsgBase> OpenNetmailArea(tPlatform& platform, tLog& log, const tConfig& config) {
  const std::string& netmail = config.Netmail;
  tOpenedArea opened = OpenMsgArea(platform, netmail);
  if (opened.Result == oaInvalidLetter) {
    log.Write(1, "Invalid type for netmail area: " + Quoted(netmail.substr(0, 1)) + "!");
  } else if (opened.Result == oaOpenFailed) {
    log.Write(1, "Couldn't open netmail area " + Quoted(netmail) + ": Error " +
                     IntToStr(opened.Code) + "!");
  }
  // The move is needed: Base is a member, which a return would otherwise copy, and a unique_ptr
  // cannot be copied.
  return std::move(opened.Base);
}

void CloseNetmailArea(tLog& log, tMsgBase& base) {
  if (base.CloseArea() != 0) log.Write(1, "Couldn't close netmail area!");
}

int16_t WriteSystemNetmail(tPlatform& platform, const tConfig& config, tMsgIdSerials& serials,
                           tMsgBase& out, const tSystemNetmail& mail) {
  tMsgHeader header;
  header.From = kProductName;
  header.To = mail.To;
  header.Dest = mail.Dest;
  header.Orig = mail.Orig;
  header.Subject = mail.Subject;
  header.Attrs = maLocal | maPrivate | (config.DelRsp ? tMsgAttrs{maKillSent} : 0u);
  header.ReplyTo = mail.ReplyTo;
  StampNow(header, platform);
  const std::string msgId = MsgIdLine(mail.Orig, NextMsgIdSerial(serials, platform, config));
  std::string text = ControlLines(platform, msgId, mail.ReplyMsgId);
  for (const std::string& line : mail.Body) AddTextLine(text, line);
  AddTextLine(text, "");
  AddTextLine(text, TearLine());
  return out.WriteMessage(header, text);
}

}  // namespace kv
