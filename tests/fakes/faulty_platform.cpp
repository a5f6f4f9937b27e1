/*
 * Puts a scripted fault check in front of the calls of another platform. Each operation here first
 * asks Check, and a non-zero code makes it fail without reaching the inner platform. Opened files
 * are wrapped so that their operations ask the same Check, which means platform and files share
 * one list of rules and one set of counters. Closing and writing differ: a failed close still
 * closes the inner file, and a failed write may store part of its data.
 */
#include "fakes/faulty_platform.h"

#include <algorithm>

#include "platform/errors.h"

namespace kv {

namespace {

// An empty part matches every text. The extra test at the end is needed for an empty text, where
// the search returns the end even for an empty part; SyncChanges checks with such an empty path.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [&](char a, char b) { return upper(a) == upper(b); });
  return it != text.end() || part.empty();
}

// Joins both paths so that one rule can match either of them. The line break keeps a part from
// matching across the seam: "ab" and "cd" do not match "bc".
std::string BothPaths(std::string_view from, std::string_view to) {
  std::string both(from);
  both += '\n';
  both += to;
  return both;
}

// Holds a reference to the platform that opened it, so that platform must outlive the file. The
// path stays the one given at opening, and rules go on matching it even if the file is renamed
// meanwhile.
class tFaultyFile : public tFile {
 public:
  tFaultyFile(tFaultyPlatform& owner, std::unique_ptr<tFile> inner, std::string path)
      : owner_(owner), inner_(std::move(inner)), path_(std::move(path)) {}

  int16_t Read(char* buf, size_t len, size_t& got) override {
    // Cleared before the check, so a read that fails by a rule reports no bytes.
    got = 0;
    if (int16_t rc = owner_.Check(foRead, path_); rc != 0) return rc;
    return inner_->Read(buf, len, got);
  }
  int16_t Write(std::string_view data) override {
    if (int16_t rc = owner_.Check(foWrite, path_); rc != 0) {
      // With 4 bytes to keep and 10 to write, the first 4 reach the inner file and the caller
      // still gets the rule's code. If the data is shorter than the limit, all of it is written,
      // and the call fails just the same.
      if (size_t keep = std::min(owner_.ShortWriteKeep(), data.size()); keep > 0) {
        (void)inner_->Write(data.substr(0, keep));
      }
      return rc;
    }
    return inner_->Write(data);
  }
  int16_t Seek(uint64_t pos) override {
    if (int16_t rc = owner_.Check(foSeek, path_); rc != 0) return rc;
    return inner_->Seek(pos);
  }
  int16_t SeekEnd() override {
    if (int16_t rc = owner_.Check(foSeek, path_); rc != 0) return rc;
    return inner_->SeekEnd();
  }
  // Returns a position and no error code, so no rule applies to it and it is not counted.
  uint64_t Tell() const override { return inner_->Tell(); }
  int16_t Size(uint64_t& size) override {
    size = 0;
    if (int16_t rc = owner_.Check(foSize, path_); rc != 0) return rc;
    return inner_->Size(size);
  }
  int16_t Truncate() override {
    if (int16_t rc = owner_.Check(foTruncate, path_); rc != 0) return rc;
    return inner_->Truncate();
  }
  int16_t Lock(uint64_t offset, uint64_t length) override {
    if (int16_t rc = owner_.Check(foLock, path_); rc != 0) return rc;
    return inner_->Lock(offset, length);
  }
  int16_t Unlock(uint64_t offset, uint64_t length) override {
    if (int16_t rc = owner_.Check(foUnlock, path_); rc != 0) return rc;
    return inner_->Unlock(offset, length);
  }
  int16_t Sync() override {
    if (int16_t rc = owner_.Check(foSync, path_); rc != 0) return rc;
    return inner_->Sync();
  }
  int16_t Close() override {
    // The inner file is closed whatever the check says, so a scripted fault leaves no handle open.
    // The scripted code takes precedence over the inner result.
    int16_t fault = owner_.Check(foClose, path_);
    int16_t rc = inner_->Close();
    return fault != 0 ? fault : rc;
  }

 private:
  tFaultyPlatform& owner_;
  std::unique_ptr<tFile> inner_;
  std::string path_;
};

}  // namespace

void tFaultyPlatform::FailOn(tFaultOp op, int16_t code, uint32_t nth, uint32_t times,
                             std::string_view pathPart) {
  // An nth of 0 is taken as 1. The rule starts with nothing seen, so its count begins here and
  // ignores earlier calls.
  rules_.push_back({op, code, nth == 0 ? 1 : nth, times, std::string(pathPart)});
}

int16_t tFaultyPlatform::Check(tFaultOp op, std::string_view path) {
  // Counts the call whether or not a rule matches its path.
  ++calls_[op];
  int16_t fault = kErrOk;
  for (tRule& rule : rules_) {
    if (rule.Op != op || !ContainsIgnoringCase(path, rule.PathPart)) continue;
    // Goes up for each matching rule, even when an earlier one has already supplied the fault, so
    // overlapping rules keep their own counts. The code of the rule added first wins.
    ++rule.Seen;
    // With Nth 2 and Times 3, matching calls 2, 3 and 4 fail and call 5 goes ahead.
    bool hit = rule.Seen >= rule.Nth && (rule.Times == 0 || rule.Seen < rule.Nth + rule.Times);
    if (hit && fault == kErrOk) fault = rule.Code;
  }
  return fault;
}

int16_t tFaultyPlatform::Open(std::string_view path, tOpenMode mode, std::unique_ptr<tFile>& file) {
  // Emptied first, so the caller holds no file after a failure, not even one it passed in.
  file.reset();
  if (int16_t rc = Check(foOpen, path); rc != 0) return rc;
  std::unique_ptr<tFile> inner;
  int16_t rc = Inner().Open(path, mode, inner);
  if (rc == kErrOk)
    file = std::make_unique<tFaultyFile>(*this, std::move(inner), std::string(path));
  return rc;
}

int16_t tFaultyPlatform::OpenEntry(std::string_view path, std::unique_ptr<tFile>& file,
                                   tDirEntry& entry) {
  file.reset();
  // Counts as foOpen, together with Open and CreateNewLike, so a rule for the second open may hit
  // any of the three. When it does, the entry is left as the caller passed it.
  if (int16_t rc = Check(foOpen, path); rc != 0) return rc;
  std::unique_ptr<tFile> inner;
  int16_t rc = Inner().OpenEntry(path, inner, entry);
  if (rc == kErrOk)
    file = std::make_unique<tFaultyFile>(*this, std::move(inner), std::string(path));
  return rc;
}

std::optional<tFileInfo> tFaultyPlatform::Stat(std::string_view path) {
  // There is no way to return a code here, so any non-zero one has the same effect.
  if (Check(foStat, path) != 0) return std::nullopt;
  return Inner().Stat(path);
}

int16_t tFaultyPlatform::Remove(std::string_view path) {
  if (int16_t rc = Check(foRemove, path); rc != 0) return rc;
  return Inner().Remove(path);
}

int16_t tFaultyPlatform::Rename(std::string_view from, std::string_view to) {
  if (int16_t rc = Check(foRename, BothPaths(from, to)); rc != 0) return rc;
  return Inner().Rename(from, to);
}

int16_t tFaultyPlatform::Replace(std::string_view from, std::string_view to) {
  if (int16_t rc = Check(foReplace, BothPaths(from, to)); rc != 0) return rc;
  return Inner().Replace(from, to);
}

int16_t tFaultyPlatform::MakeDir(std::string_view path) {
  if (int16_t rc = Check(foMakeDir, path); rc != 0) return rc;
  return Inner().MakeDir(path);
}

int16_t tFaultyPlatform::RemoveDir(std::string_view path) {
  if (int16_t rc = Check(foRemoveDir, path); rc != 0) return rc;
  return Inner().RemoveDir(path);
}

int16_t tFaultyPlatform::SetFileTime(std::string_view path, int64_t mtime) {
  if (int16_t rc = Check(foSetFileTime, path); rc != 0) return rc;
  return Inner().SetFileTime(path, mtime);
}

std::vector<tDirEntry> tFaultyPlatform::FindFiles(std::string_view pattern, uint8_t attrs) {
  // Shares its count with FindFilesCode, but the caller cannot tell a fault from a search without
  // matches.
  if (Check(foFindFiles, pattern) != 0) return {};
  return Inner().FindFiles(pattern, attrs);
}

int16_t tFaultyPlatform::FindFilesCode(std::string_view pattern, uint8_t attrs,
                                       std::vector<tDirEntry>& found) {
  found.clear();
  if (int16_t rc = Check(foFindFiles, pattern); rc != 0) return rc;
  return Inner().FindFilesCode(pattern, attrs, found);
}

int16_t tFaultyPlatform::CreateUnique(std::string_view dir, std::string& path) {
  path.clear();
  // Rules can match only the directory, as the file's name is not chosen yet.
  if (int16_t rc = Check(foCreateUnique, dir); rc != 0) return rc;
  return Inner().CreateUnique(dir, path);
}

int16_t tFaultyPlatform::CopyAccess(std::string_view model, std::string_view path) {
  if (int16_t rc = Check(foCopyAccess, BothPaths(model, path)); rc != 0) return rc;
  return Inner().CopyAccess(model, path);
}

int16_t tFaultyPlatform::CreateNewLike(std::string_view path, std::string_view model,
                                       std::unique_ptr<tFile>& file) {
  file.reset();
  // Only the new file's path is matched; a rule naming the model has no effect here.
  if (int16_t rc = Check(foOpen, path); rc != 0) return rc;
  std::unique_ptr<tFile> inner;
  int16_t rc = Inner().CreateNewLike(path, model, inner);
  if (rc == kErrOk)
    file = std::make_unique<tFaultyFile>(*this, std::move(inner), std::string(path));
  return rc;
}

int tFaultyPlatform::RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) {
  // The whole command line serves as the path, so a rule can pick out a program or an argument.
  if (int16_t rc = Check(foRunCommand, cmdLine); rc != 0) return rc;
  return Inner().RunCommand(cmdLine, bounds);
}

}  // namespace kv
