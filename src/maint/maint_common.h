// What the steps of MAINT share: the outbound's answer whether a file is
// still queued, and the counts of their summary lines.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "config/config.h"
#include "outbound/outbound.h"

namespace kv {

// Answers whether a file is still queued for a link. The outbound is read
// once per link: asking it for every file would read its queue again for
// each of thousands of files. The mailer only ever takes entries away while
// we run, so an answer from the start of the run errs on keeping a file.
// `listOnly` reads the queues as a listing, which changes nothing (no
// directory made, no lock taken): names then compare without regard to
// case, which errs on keeping a file too.
class tQueueCache {
 public:
  explicit tQueueCache(tOutbound& outbound, bool listOnly = false)
      : outbound_(outbound), listOnly_(listOnly) {}

  [[nodiscard]] bool IsSent(const tUser& link, std::string_view path);

 private:
  [[nodiscard]] tQueuedFiles Read(const tUser& link);

  tOutbound& outbound_;
  bool listOnly_;
  std::unordered_map<const tUser*, tQueuedFiles> queued_;
};

// " (2 for this, 1 for that)" of the counts that are not 0; empty when all are.
[[nodiscard]] std::string Reasons(std::initializer_list<std::pair<size_t, std::string>> counts);

}  // namespace kv
