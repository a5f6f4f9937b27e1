// One netmail per FileFix result, written into the netmail area and linked
// to the request as a reply.
#include <string>
#include <vector>

#include "filefix/filefix.h"
#include "filefix/response_text.h"
#include "msgbase/system_netmail.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {

void SendResponse(tFileFix& fix, tResponseCode code, std::string_view text) {
  const tConfig& config = *fix.Run.Config;
  // Without an identified link only the unlisted-sender answer can be sent.
  if (code != frUnlisted && fix.Link == nullptr) return;
  tSystemNetmail mail;
  if (code == frUnlisted) {
    mail.To = fix.Requests.Header().From;
    mail.Dest = fix.Requests.Header().Orig;
    mail.Orig = SystemAddressFor(config, mail.Dest.Zone);
  } else {
    mail.To = fix.Link->Name;
    mail.Dest = fix.Link->Addr;
    mail.Orig = OriginTowards(config, *fix.Link);
  }
  mail.Subject = std::string(kFileFixSubject);
  mail.ReplyTo = fix.Requests.GetMsgNumber();
  mail.ReplyMsgId = fix.RequestMsgId;
  mail.Body = ResponseBody(config, fix.Link, code, text);

  tMsgBase& out = fix.Responses;
  const tAddress& dest = mail.Dest;
  if (WriteSystemNetmail(fix.Run.Platform, config, fix.Run.MsgIds, out, mail) != 0) {
    fix.Run.Log.Write(1, "Couldn't write response!");
    return;
  }
  fix.Run.Log.Write(
      4, "Wrote the answer to " + FormatAddress(dest) + " as msg #" + IntToStr(out.GetMsgNumber()));

  tMsgBase& request = fix.Requests;
  const tMsgHeader& header = request.ReadHeader();
  request.RewindText();
  const int16_t linked = request.AddReply(out.GetMsgNumber());
  if (linked != 0 || request.UpdateHeader(header) != 0) {
    fix.Run.Log.Write(
        1, "Couldn't link msg #" + IntToStr(request.GetMsgNumber()) + " to its response!");
  }
}

}  // namespace kv
