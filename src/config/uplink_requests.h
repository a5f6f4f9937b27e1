// The areas that FileFix has asked an uplink for on behalf of links, kept
// between runs in a small text file beside the configuration, so that an
// area is asked for once however many links want it, and so that the toss
// that creates the area when the uplink's first file for it arrives knows
// whom to connect.
//
// One line per request, fields separated by one blank:
//   {tag} {uplink address} {date YYYY-MM-DD} {link address} {link address}...
// Tags are upper case and hold no blank (only such tags are ever forwarded).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

// The list file: "uplinkrq.lst" in the directory of the configuration file.
constexpr std::string_view kUplinkRequestsName = "uplinkrq.lst";
[[nodiscard]] std::string UplinkRequestsFile(const tConfig& config);

struct tUplinkRequest {
  std::string Tag;  // upper case
  tAddress Uplink;
  std::string Date;             // YYYY-MM-DD, the day it was forwarded
  std::vector<tAddress> Links;  // the links that asked, first asker first
};

class tUplinkRequests {
 public:
  tUplinkRequests(tPlatform& platform, std::string fileName)
      : platform_(platform), fileName_(std::move(fileName)) {}

  // Reads the file; a missing or unreadable file is an empty list, and a line
  // that is not a request (fewer than three fields) is dropped.
  void Load();
  // Writes the whole list beside the file and puts it in place, so a crash
  // leaves the old or the new list; 0 or the error code.
  [[nodiscard]] int16_t Save();

  [[nodiscard]] tUplinkRequest* Find(std::string_view tag);
  // A new request for the tag (which has none yet), dated today.
  tUplinkRequest& Add(std::string_view tag, const tAddress& uplink);
  // Adds the link to the request's askers; false when it is there already.
  static bool AddLink(tUplinkRequest& request, const tAddress& link);
  // Removes the request for the tag from the list and returns it.
  [[nodiscard]] std::optional<tUplinkRequest> Take(std::string_view tag);

  [[nodiscard]] const std::vector<tUplinkRequest>& Requests() const { return requests_; }
  [[nodiscard]] const std::string& FileName() const { return fileName_; }

 private:
  tPlatform& platform_;
  std::string fileName_;
  std::vector<tUplinkRequest> requests_;
};

// The configured uplink with that address; null when there is none.
[[nodiscard]] const tUplink* FindUplink(const tConfig& config, const tAddress& addr);

// For a new area: when an uplink was asked for its tag, connects every link
// that asked (receiving, not sending) to the area in memory, logs it, and
// takes the request off the list (which the caller then saves with
// SaveUplinkRequests, after the configuration). False, touching no file,
// when there are no uplinks or nobody asked for the tag.
[[nodiscard]] bool ConnectRequesters(tUplinkRequests& list, tLog& log, tConfig& config,
                                     tFileArea& area);
// Saves the list, logging a failure at level 1.
void SaveUplinkRequests(tUplinkRequests& list, tLog& log);

}  // namespace kv
