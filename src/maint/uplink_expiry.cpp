/*
 * Drops forwarded area requests that have grown older than the configured number of days. A first
 * pass collects the tags of the expired requests; a second, with the netmail area open, writes to
 * the links of each and removes the request once no link is left to tell. Links already told come
 * off a request that stays, so the next run writes only to the others. The list is saved once,
 * after the netmail area is closed.
 */
#include "maint/uplink_expiry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/uplink_requests.h"
#include "msgbase/system_netmail.h"
#include "util/dates.h"
#include "util/strings.h"

namespace kv {
namespace {

// The day number of a YYYY-MM-DD date; none for anything else.
std::optional<int32_t> DayOf(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
  int32_t parts[3] = {};
  // For 2024-03-15 the fields start at 0, 5 and 8 and give 2024, 3 and 15.
  const size_t starts[] = {0, 5, 8}, lengths[] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    for (char c : date.substr(starts[i], lengths[i])) {
      if (c < '0' || c > '9') return std::nullopt;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
  return DateToJulian(parts[0], parts[1], parts[2]);
}

std::string UplinkOf(const tConfig& config, const tAddress& addr) {
  // An uplink no longer configured is shown by its address alone.
  const tUplink* uplink = FindUplink(config, addr);
  return "uplink " + (uplink != nullptr ? uplink->Name + " " : std::string()) + "(" +
         FormatAddress(addr) + ")";
}

class tExpiry {
 public:
  explicit tExpiry(tRun& run)
      : run_(run), cfg_(*run.Config), list_(run.Platform, UplinkRequestsFile(cfg_)) {}

  void Run();

 private:
  // Tells every link of the request and takes it off the request; false
  // when a netmail could not be written: that link stays, for the next MAINT.
  [[nodiscard]] bool TellLinks(tMsgBase& netmail, tUplinkRequest& request);

  tRun& run_;
  // Must stay declared before list_, whose initialiser takes the file name from it.
  const tConfig& cfg_;
  tUplinkRequests list_;
};

void tExpiry::Run() {
  const uint32_t days = cfg_.UplinkRequestDays;
  list_.Load();
  // 0 days turns the expiry off.
  if (days == 0 || list_.Requests().empty()) return;
  const tDateTime now = GetDateTime(run_.Platform);
  const int32_t today = DateToJulian(now.Year, now.Month, now.Day);
  // Tags are gathered first because Take changes the list this loop walks.
  std::vector<std::string> expired;
  for (const tUplinkRequest& request : list_.Requests()) {
    // A date that cannot be read would keep the request for ever.
    const std::optional<int32_t> day = DayOf(request.Date);
    // With 30 days set, a request 30 days old stays and one 31 days old goes. The 64-bit cast
    // keeps the comparison signed, so a date in the future gives a negative age and stays.
    if (!day || today - *day > static_cast<int64_t>(days)) expired.push_back(request.Tag);
  }
  const std::string line = "Uplink requests " + Quoted(list_.FileName()) + ": " +
                           IntToStr(static_cast<int64_t>(list_.Requests().size()));
  const std::string age = IntToStr(days) + " days";
  if (expired.empty()) {
    run_.Log.Write(3, line + ", none older than " + age);
    return;
  }
  std::unique_ptr<tMsgBase> netmail = OpenNetmailArea(run_.Platform, run_.Log, cfg_);
  if (!netmail) {
    run_.Log.Write(2, line + ", all kept: the links that asked cannot be told");
    return;
  }
  netmail->SetAreaKind(akNetmail);
  size_t dropped = 0;
  bool changed = false;
  for (const std::string& tag : expired) {
    tUplinkRequest& request = *list_.Find(tag);
    const size_t links = request.Links.size();
    const bool told = TellLinks(*netmail, request);
    // A shorter link list must be saved even when the request stays, or the links already told
    // would get the notice again.
    changed = changed || request.Links.size() != links;
    if (!told) continue;
    // Logged before Take, because request refers into the list that Take removes it from.
    run_.Log.Write(
        2, Concat({"Dropped the request for ", tag, " from ", UplinkOf(cfg_, request.Uplink),
                   " of ", request.Date, ": no file for it in ", age, " (UPLINKREQUESTDAYS)"}));
    (void)list_.Take(tag);
    ++dropped;
  }
  CloseNetmailArea(run_.Log, *netmail);
  if (dropped > 0 || changed) SaveUplinkRequests(list_, run_.Log);
  std::string summary =
      line + ", dropped " + IntToStr(static_cast<int64_t>(dropped)) + " (older than " + age + ")";
  if (dropped < expired.size()) {
    summary += ", kept " + IntToStr(static_cast<int64_t>(expired.size() - dropped)) +
               " of them: a link could not be told";
  }
  run_.Log.Write(2, summary);
}

bool tExpiry::TellLinks(tMsgBase& netmail, tUplinkRequest& request) {
  std::vector<tAddress> untold;
  for (const tAddress& addr : request.Links) {
    const tUser* link = FindUser(cfg_, addr);
    if (link == nullptr) {
      run_.Log.Write(2, "Link " + FormatAddress(addr) + " asked for " + request.Tag +
                            " but is no longer configured");
      // Not counted as untold: a link that is gone would otherwise keep the request in the list
      // for ever.
      continue;
    }
    tSystemNetmail mail;
    mail.To = link->Name;
    mail.Dest = link->Addr;
    mail.Orig = OriginTowards(cfg_, *link);
    mail.Subject = std::string(kFileFixSubject);
    mail.Body = {"Area \"" + request.Tag + "\" was requested from " +
                     UplinkOf(cfg_, request.Uplink) + " on " + request.Date + ",",
                 "but no file for it has arrived in " + IntToStr(cfg_.UplinkRequestDays) +
                     " days: the request is dropped."};
    const int16_t rc = WriteSystemNetmail(run_.Platform, cfg_, run_.MsgIds, netmail, mail);
    if (rc != 0) {
      run_.Log.Write(1, "Couldn't write the notice to " + LinkText(*link) +
                            " that the request for " + request.Tag + " is dropped: Error " +
                            IntToStr(rc) + "!");
      untold.push_back(addr);
    }
  }
  // Only the links whose notice failed remain; a request that had no links counts as told and is
  // dropped.
  request.Links = std::move(untold);
  return request.Links.empty();
}

}  // namespace

void ExpireUplinkRequests(tRun& run) { tExpiry(run).Run(); }

}  // namespace kv
