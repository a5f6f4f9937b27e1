// A window of an index file's fixed-size records held in memory, so that a
// scan reads the index in blocks instead of one record at a time (JAM's .jdx,
// Hudson's MSGIDX.BBS). Records are numbered from 0, as in the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_files.h"

namespace kv {

template <class tRec, size_t kRecSize, bool (*kDecode)(std::string_view, tRec&)>
class tRecordWindow {
 public:
  // Up to `count` records from record `first`; those past the end of the
  // file are not there. 0, or the read's code and an empty window.
  [[nodiscard]] int16_t Load(tFile& file, uint64_t first, size_t count) {
    Reset(first);
    std::string bytes;
    const int16_t rc = ReadUpToAt(file, first * kRecSize, count * kRecSize, bytes);
    for (size_t at = 0; at + kRecSize <= bytes.size(); at += kRecSize) {
      tRec rec;
      (void)kDecode(std::string_view(bytes).substr(at, kRecSize), rec);
      recs_.push_back(rec);
    }
    return rc;
  }
  // An empty window at `first`: the records may have changed in the file.
  void Reset(uint64_t first = 0) {
    first_ = first;
    recs_.clear();
  }
  [[nodiscard]] uint64_t First() const { return first_; }
  [[nodiscard]] size_t Count() const { return recs_.size(); }
  [[nodiscard]] bool Holds(uint64_t r) const { return r >= first_ && r - first_ < recs_.size(); }
  // Record r of the file; Holds(r) first.
  [[nodiscard]] const tRec& At(uint64_t r) const { return recs_[static_cast<size_t>(r - first_)]; }
  // A record written to the file: the window keeps it too when it holds it.
  void Put(uint64_t r, const tRec& rec) {
    if (Holds(r)) recs_[static_cast<size_t>(r - first_)] = rec;
  }

 private:
  uint64_t first_ = 0;
  std::vector<tRec> recs_;
};

}  // namespace kv
