// A tOutbound for tests of its callers: records every file handed to it and
// answers IsSent and GetArchiveName as the test scripts them.
//
// A file counts as queued for a link from SendFile (or SetQueued) until
// MarkSent; IsSent answers from that. Links are told apart by their ADDR.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "outbound/outbound.h"
#include "util/address.h"

namespace kv {

class tFakeOutbound : public tOutbound {
 public:
  struct tSent {
    tAddress Link;  // the link's ADDR
    std::string Path;
    tSendKind Kind = skPlain;
  };

  bool IsBusy(const tUser& link) override;
  void SetBusy(const tUser& link) override;
  void ClearBusy(const tUser& link) override;
  void SendFile(const tUser& link, std::string_view path, tSendKind kind) override;
  bool IsSent(const tUser& link, std::string_view path) override;
  // The name set for the link, empty when none was set.
  std::string GetArchiveName(const tUser& link) override;
  void PurgeSent() override { ++purgeCalls_; }

  // Scripting.
  void SetQueued(const tAddress& link, std::string_view path);
  void MarkSent(const tAddress& link, std::string_view path);
  void SetArchiveName(const tAddress& link, std::string_view name);

  // What happened.
  [[nodiscard]] const std::vector<tSent>& Sent() const { return sent_; }
  [[nodiscard]] int PurgeCalls() const { return purgeCalls_; }

 private:
  // Address text and upper-cased path: names compare without regard to case.
  using tKey = std::pair<std::string, std::string>;
  [[nodiscard]] static tKey Key(const tAddress& link, std::string_view path);

  std::vector<tSent> sent_;
  std::set<tKey> queued_;
  std::map<std::string, std::string> archiveNames_;  // by address text
  std::set<std::string> busy_;
  int purgeCalls_ = 0;
};

}  // namespace kv
