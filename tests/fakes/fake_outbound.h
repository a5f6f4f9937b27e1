// A tOutbound for tests of its callers: records every file handed to it and
// answers from a plain model of the mailer's queue.
//
// A file counts as queued for a link from SendFile (or SetQueued) until
// MarkSent, which plays the mailer; IsSent and QueuedFiles answer from that,
// names compared without regard to case. Links are told apart by their ADDR.
// RefuseSends plays a queue that takes nothing.
//
// GetArchiveName gives the name a test set for the link. Built over a
// platform and a directory, the fake otherwise names archives there as an
// outbound must: the first of nineteen names that does not exist or still
// holds data, none when all are taken; PurgeSent then deletes emptied ones.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outbound/outbound.h"
#include "platform/platform.h"
#include "util/address.h"

namespace kv {

class tFakeOutbound : public tOutbound {
 public:
  struct tSent {
    tAddress Link;  // the link's ADDR
    std::string Path;
    tSendKind Kind = skPlain;
  };

  tFakeOutbound() = default;
  tFakeOutbound(tPlatform& platform, std::string archiveDir)
      : platform_(&platform), archiveDir_(std::move(archiveDir)) {}

  bool IsBusy(const tUser& link) override;
  void SetBusy(const tUser& link) override;
  void ClearBusy(const tUser& link) override;
  // "{ADDR}.bsy" (as FormatAddress gives it) while SetBusy holds the link.
  std::string MailerMark(const tUser& link, tMarkLook look) override;
  bool SendFile(const tUser& link, std::string_view path, tSendKind kind) override;
  bool IsSent(const tUser& link, std::string_view path) override;
  tQueuedFiles QueuedFiles(const tUser& link) override;
  tQueueListing ListQueued(const tUser& link) override;
  // The name set for the link; without one, the modelled search (or empty).
  std::string GetArchiveName(const tUser& link) override;
  void PurgeSent() override;

  // Scripting.
  void SetQueued(const tAddress& link, std::string_view path);
  void MarkSent(const tAddress& link, std::string_view path);
  void SetArchiveName(const tAddress& link, std::string_view name);
  // While set, SendFile takes nothing and says so, as an outbound whose
  // queue stays locked.
  void RefuseSends(bool refuse) { refuse_ = refuse; }

  // What happened.
  [[nodiscard]] const std::vector<tSent>& Sent() const { return sent_; }
  [[nodiscard]] int PurgeCalls() const { return purgeCalls_; }

 private:
  // Address text and upper-cased path: names compare without regard to case.
  using tKey = std::pair<std::string, std::string>;
  [[nodiscard]] static tKey Key(const tAddress& link, std::string_view path);
  [[nodiscard]] std::string ArchiveName(const tAddress& link, std::string_view ext) const;

  std::vector<tSent> sent_;
  std::set<tKey> queued_;
  std::map<std::string, std::string> archiveNames_;  // by address text
  std::set<std::string> busy_;
  int purgeCalls_ = 0;
  bool refuse_ = false;
  tPlatform* platform_ = nullptr;  // set when the fake names real archives
  std::string archiveDir_;
};

}  // namespace kv
