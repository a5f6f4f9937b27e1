// The netmails that answer FileFix results, written into the netmail area and
// linked to the request as replies: one per result, or with ONERESPONSE one
// per request holding all its results.
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "filefix/filefix.h"
#include "filefix/response_text.h"
#include "msgbase/system_netmail.h"
#include "util/address.h"
#include "util/strings.h"

namespace kv {

namespace {

// An answer to the request, still without a body.
tSystemNetmail AddressedAnswer(const tFileFix& fix, tResponseCode code) {
  const tConfig& config = *fix.Run.Config;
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
  return mail;
}

void WriteAnswer(tFileFix& fix, const tSystemNetmail& mail) {
  tMsgBase& out = fix.Responses;
  if (WriteSystemNetmail(fix.Run.Platform, *fix.Run.Config, fix.Run.MsgIds, out, mail) != 0) {
    fix.Run.Log.Write(1, "Couldn't write response!");
    return;
  }
  fix.Run.Log.Write(4, "Wrote the answer to " + FormatAddress(mail.Dest) + " as msg #" +
                           IntToStr(out.GetMsgNumber()));

  tMsgBase& request = fix.Requests;
  const tMsgHeader& header = request.ReadHeader();
  request.RewindText();
  const int16_t linked = request.AddReply(out.GetMsgNumber());
  if (linked != 0 || request.UpdateHeader(header) != 0) {
    fix.Run.Log.Write(
        1, "Couldn't link msg #" + IntToStr(request.GetMsgNumber()) + " to its response!");
  }
}

}  // namespace

void SendResponse(tFileFix& fix, tResponseCode code, std::string_view text) {
  // Without an identified link only the unlisted-sender answer can be sent.
  if (code != frUnlisted && fix.Link == nullptr) return;
  std::vector<std::string> body = ResponseBody(*fix.Run.Config, fix.Link, code, text);
  if (!fix.Run.Config->OneResponse) {
    tSystemNetmail mail = AddressedAnswer(fix, code);
    mail.Body = std::move(body);
    WriteAnswer(fix, mail);
    return;
  }
  if (!fix.Collected) {
    fix.Collected = AddressedAnswer(fix, code);
  } else {
    fix.Collected->Body.emplace_back();
  }
  std::vector<std::string>& all = fix.Collected->Body;
  all.insert(all.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
}

void SendCollectedResponse(tFileFix& fix) {
  if (!fix.Collected) return;
  const tSystemNetmail mail = std::move(*fix.Collected);
  fix.Collected.reset();
  WriteAnswer(fix, mail);
}

}  // namespace kv
