// Open files of tMemPlatform.
#include <algorithm>

#include "fakes/mem_node.h"
#include "fakes/mem_platform.h"
#include "platform/errors.h"

namespace kv {

namespace {

// Gives an open file a cursor and its own access rights over a tree node that it shares with each
// other open of the same file, so a write through one is seen by the others at once. The node is
// held by shared pointer, so removing or renaming the file leaves open handles working. Locks sit
// on the node and carry the handle's address as owner; Read and Write do not consult them. Close
// lets go of the node, after which operations that return a code answer kErrFileNotOpen. The owner
// is kept by reference for its clock and must outlive the file.
class tMemFile : public tFile {
 public:
  tMemFile(tMemPlatform& owner, std::shared_ptr<tMemNode> node, bool writable, bool append)
      : owner_(owner), node_(std::move(node)), writable_(writable), append_(append) {}
  ~tMemFile() override { DropLocks(); }
  tMemFile(const tMemFile&) = delete;
  tMemFile& operator=(const tMemFile&) = delete;

  int16_t Read(char* buf, size_t len, size_t& got) override {
    got = 0;
    if (!node_) return kErrFileNotOpen;
    const std::string& data = node_->Data;
    // A position at or past the end is no error: got stays 0. With 12 bytes of data, position 10
    // and len 5, got becomes 2.
    if (pos_ < data.size()) {
      got = static_cast<size_t>(std::min<uint64_t>(len, data.size() - pos_));
      std::copy_n(data.data() + pos_, got, buf);
      pos_ += got;
    }
    return kErrOk;
  }

  int16_t Write(std::string_view data) override {
    if (!node_) return kErrFileNotOpen;
    if (!writable_) return kErrAccessDenied;
    std::string& content = node_->Data;
    // Append mode moves to the current end before each write, so an earlier Seek has no effect on
    // where data lands.
    if (append_) pos_ = content.size();
    // Fills a gap left by seeking past the end with zero bytes: 3 bytes of content, position 5 and
    // 2 bytes of data give size 7, with bytes 3 and 4 zero.
    if (content.size() < pos_ + data.size()) content.resize(pos_ + data.size(), '\0');
    std::copy(data.begin(), data.end(), content.begin() + static_cast<ptrdiff_t>(pos_));
    pos_ += data.size();
    node_->MTime = owner_.UnixNow();
    return kErrOk;
  }

  int16_t Seek(uint64_t pos) override {
    if (!node_) return kErrFileNotOpen;
    pos_ = pos;
    return kErrOk;
  }

  int16_t SeekEnd() override {
    if (!node_) return kErrFileNotOpen;
    pos_ = node_->Data.size();
    return kErrOk;
  }

  uint64_t Tell() const override { return pos_; }

  int16_t Size(uint64_t& size) override {
    size = 0;
    if (!node_) return kErrFileNotOpen;
    size = node_->Data.size();
    return kErrOk;
  }

  int16_t Truncate() override {
    if (!node_) return kErrFileNotOpen;
    if (!writable_) return kErrAccessDenied;
    // Makes the position the new size, so a position past the end extends the file with zero
    // bytes.
    node_->Data.resize(pos_, '\0');
    node_->MTime = owner_.UnixNow();
    return kErrOk;
  }

  int16_t Lock(uint64_t offset, uint64_t length) override {
    if (!node_) return kErrFileNotOpen;
    if (length == 0) return kErrOk;
    uint64_t end = offset + length;
    for (const tMemLock& held : node_->Locks) {
      // Ranges are half-open, so neighbours do not clash: a lock on [0, 10) leaves offset 10 free.
      bool overlaps = held.Begin < end && offset < held.End;
      // A handle never conflicts with itself, and two read-only handles may hold the same bytes; a
      // writable one on either side makes it a violation.
      if (overlaps && held.Owner != this && !(held.Shared && !writable_)) return kErrLockViolation;
    }
    node_->Locks.push_back({this, offset, end, !writable_});
    return kErrOk;
  }

  // Frees the range within this file's locks, splitting them where needed.
  int16_t Unlock(uint64_t offset, uint64_t length) override {
    if (!node_) return kErrFileNotOpen;
    if (length == 0) return kErrOk;
    uint64_t end = offset + length;
    std::vector<tMemLock> kept;
    for (const tMemLock& held : node_->Locks) {
      if (held.Owner != this || held.End <= offset || end <= held.Begin) {
        kept.push_back(held);
        continue;
      }
      // What sticks out on either side survives: unlocking offset 40, length 20 of [0, 100) leaves
      // [0, 40) and [60, 100).
      if (held.Begin < offset) kept.push_back({this, held.Begin, offset, held.Shared});
      if (end < held.End) kept.push_back({this, end, held.End, held.Shared});
    }
    node_->Locks = std::move(kept);
    return kErrOk;
  }

  int16_t Sync() override { return node_ ? kErrOk : kErrFileNotOpen; }

  int16_t Close() override {
    if (!node_) return kErrFileNotOpen;
    // Must come before the reset, since the locks are reached through the node.
    DropLocks();
    node_.reset();
    return kErrOk;
  }

 private:
  void DropLocks() {
    if (!node_) return;
    std::erase_if(node_->Locks, [this](const tMemLock& l) { return l.Owner == this; });
  }

  tMemPlatform& owner_;
  std::shared_ptr<tMemNode> node_;
  bool writable_;
  bool append_;
  uint64_t pos_ = 0;
};

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    // Folds ASCII letters only; other bytes must match exactly.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

size_t FindChildIndex(const tMemNode& dir, std::string_view name) {
  const auto& kids = dir.Children;
  for (size_t i = 0; i < kids.size(); ++i) {
    if (kids[i].first == name) return i;
  }
  // A separate second pass lets an exact match win wherever it stands: with FOO and foo stored in
  // that order, foo gives index 1 and Foo gives index 0.
  for (size_t i = 0; i < kids.size(); ++i) {
    if (SameNameIgnoringCase(kids[i].first, name)) return i;
  }
  return kids.size();
}

std::unique_ptr<tFile> MakeMemFile(tMemPlatform& owner, std::shared_ptr<tMemNode> node,
                                   bool writable, bool append) {
  return std::make_unique<tMemFile>(owner, std::move(node), writable, append);
}

}  // namespace kv
