// The BinkleyTerm-style outbound: per-link flow files in a tree of
// directories named after FidoNet addresses.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "context/log.h"
#include "outbound/outbound.h"
#include "outbound/outbound_names.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

class tBTOutbound : public tOutbound {
 public:
  tBTOutbound(tPlatform& platform, const tConfig& config, tLog& log, std::string outboundDir,
              tAddress mainAddr);

  bool IsBusy(const tUser& link) override;
  void SetBusy(const tUser& link) override;
  void ClearBusy(const tUser& link) override;
  // The link's ".bsy" (a session) or ".csy" (a call under way).
  std::string MailerMark(const tUser& link, tMarkLook look) override;
  bool SendFile(const tUser& link, std::string_view path, tSendKind kind) override;
  bool SendFileAndTic(const tUser& link, std::string_view file, std::string_view tic) override;
  bool IsSent(const tUser& link, std::string_view path) override;
  tQueuedFiles QueuedFiles(const tUser& link) override;
  tQueueListing ListQueued(const tUser& link) override;
  std::string GetArchiveName(const tUser& link) override;
  void PurgeSent() override;

  // The link's flow file; its directory is created when missing.
  [[nodiscard]] std::string FlowPath(const tUser& link);

 private:
  // The link's directory and the stem of its files, worked out without
  // looking at the disk.
  [[nodiscard]] tNodeNames LinkNames(const tUser& link) const;

  tPlatform& platform_;
  const tConfig& config_;
  tLog& log_;
  std::string outboundDir_;
  tAddress mainAddr_;
  std::set<std::string> knownDirs_;  // directories seen to exist during this run
  // Flow paths worked out during this run, whose directory exists.
  struct tKnownFlow {
    tAddress Dest;
    uint8_t Mail;
    std::string Path;
  };
  std::vector<tKnownFlow> knownFlows_;
  // What MailerMark saw of a flow path, and in which second.
  struct tMarkSeen {
    std::string Mark;
    int64_t Second = 0;
  };
  std::map<std::string, tMarkSeen> marksSeen_;
  // The size each flow file had after this run's last addition to it.
  std::map<std::string, uint64_t> leftSizes_;

  // False when the lines are not in the flow file (logged).
  [[nodiscard]] bool AppendToFlow(const std::string& flow, std::string lines);
};

}  // namespace kv
