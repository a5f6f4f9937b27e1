// One change of a Squish base as a unit: the writes and cuts of .sqd and
// .sqi that a new message, a header update or a deletion needs are
// collected first and then committed together. The commit keeps the bytes it
// overwrites in an undo journal beside the base, so a failure half way (disk
// full, a failed close, a process killed in the middle) leaves the base as it
// was: the committing object rolls back at once, and the next writer that
// takes the lock rolls back a journal left by a process that died.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kv {

enum tSqFileKind : uint8_t { sfData = 0, sfIndex = 1 };

class tSquishChange {
 public:
  tSquishChange(tPlatform& platform, tFile& data, tFile& index)
      : platform_(platform), files_{&data, &index} {}

  // Reads as the file will be once the change is committed: pending writes
  // show through. Fewer bytes at the end of the file; 0 or the code.
  [[nodiscard]] int16_t Read(tSqFileKind kind, uint32_t offset, size_t count, std::string& out);
  void Write(tSqFileKind kind, uint32_t offset, std::string bytes);
  // Cuts the file at size when committed (after the writes).
  void Cut(tSqFileKind kind, uint32_t size);
  [[nodiscard]] bool Empty() const { return writes_.empty() && cuts_.empty(); }

  // Applies everything through the journal file; 0 or the first failing
  // code, in which case the files hold what they held before.
  [[nodiscard]] int16_t Commit(std::string_view journalName);

 private:
  struct tWrite {
    tSqFileKind Kind;
    uint32_t Offset;
    std::string Bytes;
  };

  [[nodiscard]] int16_t Apply();

  tPlatform& platform_;
  tFile* files_[2];
  std::vector<tWrite> writes_;
  std::vector<std::pair<tSqFileKind, uint32_t>> cuts_;
};

// Puts back what a journal left by an interrupted commit saved and removes
// it. Nothing happens without a journal, or with one that was not completely
// written (then nothing had been changed yet). 0 or the code.
[[nodiscard]] int16_t RollBackSquishJournal(tPlatform& platform, std::string_view journalName,
                                            tFile& data, tFile& index);

}  // namespace kv
