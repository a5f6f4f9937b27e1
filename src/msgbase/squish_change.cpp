/*
 * Queues writes and cuts for two files and applies them as one unit under an undo journal. Write
 * and Cut only queue; Read lays the queued writes over the file's bytes, so later steps of a
 * change see earlier ones. Commit saves old bytes and lengths to the journal, applies the queue
 * and removes the journal, and after a failure puts the old bytes back. RollBackSquishJournal does
 * that last part from a journal found on disk.
 */
#include "msgbase/squish_change.h"

#include <algorithm>
#include <memory>

#include "msgbase/msg_files.h"
#include "util/le.h"

namespace kv {

namespace {

constexpr std::string_view kJournalMagic = "KVSQUNDO";
constexpr uint32_t kJournalEnd = 0x21444E45;  // "END!": the journal is complete

// Bytes is empty for a write that starts at or past the old end: it overwrites nothing, and the
// saved length alone undoes it.
struct tUndo {
  tSqFileKind Kind;
  uint32_t Offset;
  std::string Bytes;
};

// Never lengthens the file. The seek comes first because Truncate takes no size and cuts at the
// current position.
int16_t CutAt(tFile& file, uint64_t size) {
  uint64_t now = 0;
  if (int16_t rc = file.Size(now); rc != 0) return rc;
  if (now <= size) return 0;
  if (int16_t rc = file.Seek(size); rc != 0) return rc;
  return file.Truncate();
}

// Old bytes back in reverse order, then each file to its old length. Every
// step is tried even after a failure; the first failure is the result.
int16_t RestoreUndo(tFile* const files[2], const std::vector<tUndo>& undo,
                    const uint64_t (&sizes)[2]) {
  int16_t first = 0;
  for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
    const int16_t rc = WriteAt(*files[it->Kind], it->Offset, it->Bytes);
    if (first == 0) first = rc;
  }
  // Lengths come last: putting back bytes that were cut off lengthens a file again, and whatever
  // the change appended is dropped here.
  for (int k = 0; k < 2; ++k) {
    const int16_t rc = CutAt(*files[k], sizes[k]);
    if (first == 0) first = rc;
  }
  return first;
}

}  // namespace

int16_t tSquishChange::Read(tSqFileKind kind, uint32_t offset, size_t count, std::string& out) {
  if (int16_t rc = ReadUpToAt(*files_[kind], offset, count, out); rc != 0) return rc;
  for (const tWrite& w : writes_) {
    if (w.Kind != kind) continue;
    // The overlap of request and write: reading 50 bytes at 100 with a write of 10 bytes at 120
    // gives 120 to 130, copied to out from position 20. Writes are laid over in queue order, so
    // the latest one wins.
    const uint64_t from = std::max<uint64_t>(offset, w.Offset);
    const uint64_t to =
        std::min<uint64_t>(uint64_t{offset} + count, uint64_t{w.Offset} + w.Bytes.size());
    if (from >= to) continue;
    if (out.size() < to - offset) out.resize(to - offset, '\0');
    std::copy_n(w.Bytes.begin() + static_cast<ptrdiff_t>(from - w.Offset), to - from,
                out.begin() + static_cast<ptrdiff_t>(from - offset));
  }
  return 0;
}

void tSquishChange::Write(tSqFileKind kind, uint32_t offset, std::string bytes) {
  writes_.push_back({kind, offset, std::move(bytes)});
}

void tSquishChange::Cut(tSqFileKind kind, uint32_t size) { cuts_.emplace_back(kind, size); }

namespace {

std::string EncodeJournal(const std::vector<tUndo>& undo, const uint64_t (&sizes)[2]) {
  std::string out(kJournalMagic);
  PutU32(out, static_cast<uint32_t>(sizes[0]));
  PutU32(out, static_cast<uint32_t>(sizes[1]));
  PutU32(out, static_cast<uint32_t>(undo.size()));
  for (const tUndo& u : undo) {
    PutU8(out, u.Kind);
    PutU32(out, u.Offset);
    PutU32(out, static_cast<uint32_t>(u.Bytes.size()));
    out += u.Bytes;
  }
  PutU32(out, kJournalEnd);
  return out;
}

// False for a journal that is cut short or not ours.
bool DecodeJournal(std::string_view in, std::vector<tUndo>& undo, uint64_t (&sizes)[2]) {
  if (!in.starts_with(kJournalMagic)) return false;
  tLeReader r(in.substr(kJournalMagic.size()));
  sizes[0] = r.GetU32();
  sizes[1] = r.GetU32();
  const uint32_t count = r.GetU32();
  for (uint32_t i = 0; i < count && r.Ok(); ++i) {
    tUndo u;
    const uint8_t kind = r.GetU8();
    u.Offset = r.GetU32();
    const uint32_t len = r.GetU32();
    // Checked before use: kind later indexes arrays of two, and len must fit in what is left of
    // the journal.
    if (kind > sfIndex || len > r.Remaining()) return false;
    u.Kind = static_cast<tSqFileKind>(kind);
    u.Bytes = r.GetBytes(len);
    undo.push_back(std::move(u));
  }
  return r.GetU32() == kJournalEnd && r.Ok();
}

}  // namespace

int16_t tSquishChange::Commit(std::string_view journalName) {
  std::vector<tUndo> undo;
  uint64_t sizes[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    if (int16_t rc = files_[k]->Size(sizes[k]); rc != 0) return rc;
  }
  for (const tWrite& w : writes_) {
    tUndo u{w.Kind, w.Offset, {}};
    if (w.Offset < sizes[w.Kind]) {
      // Only bytes that exist can be saved: in a file of 1000 bytes, a write of 40 at 980 keeps
      // 20, and restoring the length drops the other 20.
      const size_t keep =
          static_cast<size_t>(std::min<uint64_t>(w.Bytes.size(), sizes[w.Kind] - w.Offset));
      if (int16_t rc = ReadUpToAt(*files_[w.Kind], w.Offset, keep, u.Bytes); rc != 0) return rc;
    }
    undo.push_back(std::move(u));
  }
  for (const auto& [kind, size] : cuts_) {
    if (size >= sizes[kind]) continue;
    tUndo u{kind, size, {}};
    if (int16_t rc = ReadUpToAt(*files_[kind], size, sizes[kind] - size, u.Bytes); rc != 0)
      return rc;
    undo.push_back(std::move(u));
  }

  if (int16_t rc = WriteBlockAt(platform_, journalName, EncodeJournal(undo, sizes), 0); rc != 0) {
    (void)platform_.Remove(journalName);
    return rc;
  }
  // The files change from here on, so the journal has to be written first. Failing to remove it
  // counts as a failed commit too, since a later rollback would undo the change.
  int16_t rc = Apply();
  if (rc == 0) rc = platform_.Remove(journalName);
  if (rc == 0) return 0;
  // When even the rollback fails the journal stays, so that the next writer
  // to take the lock puts the old bytes back.
  if (RestoreUndo(files_, undo, sizes) != 0) return rc;
  // A journal that stays would undo later changes of others: empty it.
  if (platform_.Remove(journalName) != 0) {
    std::unique_ptr<tFile> journal;
    if (platform_.Open(journalName, omReadWrite, journal) == 0) {
      (void)journal->Truncate();
      (void)journal->Close();
    }
  }
  return rc;
}

// Stops at the first failure and leaves the files half changed; Commit then restores them.
int16_t tSquishChange::Apply() {
  for (const tWrite& w : writes_) {
    if (int16_t rc = WriteAt(*files_[w.Kind], w.Offset, w.Bytes); rc != 0) return rc;
  }
  for (const auto& [kind, size] : cuts_) {
    if (int16_t rc = CutAt(*files_[kind], size); rc != 0) return rc;
  }
  return 0;
}

int16_t RollBackSquishJournal(tPlatform& platform, std::string_view journalName, tFile& data,
                              tFile& index) {
  std::string bytes;
  if (ReadWholeFile(platform, journalName, bytes) != 0) return 0;
  std::vector<tUndo> undo;
  uint64_t sizes[2] = {0, 0};
  tFile* files[2] = {&data, &index};
  if (DecodeJournal(bytes, undo, sizes)) {
    // The journal stays when this fails. Restoring writes the same bytes and lengths each time, so
    // it can be repeated.
    if (int16_t rc = RestoreUndo(files, undo, sizes); rc != 0) return rc;
  }
  return platform.Remove(journalName);
}

}  // namespace kv
