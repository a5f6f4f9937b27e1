// One netmail per FileFix result, written into the netmail area and linked
// to the request as a reply.
#include <string>
#include <vector>

#include "filefix/filefix.h"
#include "filefix/response_text.h"
#include "msgbase/msgid.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {

tAddress SystemAddressFor(const tConfig& config, uint16_t zone) {
  for (const tAddress& addr : config.Addresses) {
    if (addr.Zone == zone) return addr;
  }
  return config.Addresses.empty() ? tAddress() : config.Addresses.front();
}

namespace {

constexpr std::string_view kSubject = "FileFix response";

// The address the response comes from: towards a link its OWNADDR when set.
tAddress ResponseOrigin(const tConfig& config, const tUser& link) {
  if (!AddressMatches(link.OwnAddr, tAddress())) return link.OwnAddr;
  return SystemAddressFor(config, link.Addr.Zone);
}

void WriteHeader(tFileFix& fix, tResponseCode code, const tAddress& dest, const tAddress& orig) {
  tMsgBase& out = fix.Responses;
  out.SetFrom(kProductName);
  out.SetKillSent(fix.Run.Config->DelRsp);
  out.SetTo(code == frUnlisted ? fix.Requests.GetFrom() : fix.Link->Name);
  out.SetDest(dest);
  out.SetOrig(orig);
  out.SetLocal(true);
  out.SetPrivate(true);
  out.SetSubject(kSubject);
  out.SetDateTimeNow();
  out.SetReplyTo(fix.Requests.GetMsgNumber());
}

}  // namespace

void SendResponse(tFileFix& fix, tResponseCode code, std::string_view text) {
  const tConfig& config = *fix.Run.Config;
  // Without an identified link only the unlisted-sender answer can be sent.
  if (code != frUnlisted && fix.Link == nullptr) return;
  tAddress dest;
  tAddress orig;
  if (code == frUnlisted) {
    dest = fix.Requests.GetOrig();
    orig = SystemAddressFor(config, dest.Zone);
  } else {
    dest = fix.Link->Addr;
    orig = ResponseOrigin(config, *fix.Link);
  }

  tMsgBase& out = fix.Responses;
  out.StartNewMessage();
  WriteHeader(fix, code, dest, orig);
  WriteControlLines(out, fix.Run.Platform, MsgIdLine(orig, NextMsgIdSerial(fix.Run)),
                    fix.RequestMsgId);
  for (const std::string& line : ResponseBody(config, fix.Link, code, text)) out.WriteLine(line);
  out.WriteLine("");
  out.WriteLine(TearLine());
  if (out.WriteMessage() != 0) {
    fix.Run.Log.Write(1, "Couldn't write response!");
    return;
  }
  fix.Run.Log.Write(
      4, "Wrote the answer to " + FormatAddress(dest) + " as msg #" + IntToStr(out.GetMsgNumber()));

  tMsgBase& request = fix.Requests;
  request.ReadHeader();
  request.RewindText();
  const int16_t linked = request.AddReply(out.GetMsgNumber());
  if (linked != 0 || request.UpdateHeader() != 0) {
    fix.Run.Log.Write(1, "Couldn't link msg #" + IntToStr(request.GetMsgNumber()) +
                             " to its response!");
  }
}

}  // namespace kv
