#include "util/files.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "platform/dos_path.h"
#include "util/crc32.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kMakeDirsMax = 128;
constexpr size_t kCopyChunk = 64 * 1024;
// A block that stays in the second-level cache between its read, its CRC and
// its write.
constexpr size_t kCrcCopyBlock = 256 * 1024;

bool IsDriveRoot(std::string_view path) {
  if (path.size() < 2 || path.size() > 3 || path[1] != ':') return false;
  char letter = path[0];
  bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  return isLetter && (path.size() == 2 || IsPathSep(path[2]));
}

// 1-based position of the last separator of either style that is not the
// final character; 0 if there is none.
size_t LastSepPos(std::string_view path) {
  return std::max(LastPos("\\", path), LastPos("/", path));
}

// Creating a directory that is already there counts as success.
bool MakeOneDir(tPlatform& platform, std::string_view path) {
  return platform.MakeDir(path) == kErrOk || DirectoryExists(platform, path);
}

// Copies the open source into the open target and takes the CRC-32 of what
// it copies on the way, in one pass over the bytes: each block is taken while
// it is still in the processor's cache. 0 or the code.
int16_t CopyContentWithCrc(tFile& source, tFile& target, uint32_t& crc) {
  static thread_local const std::unique_ptr<char[]> buf =
      std::make_unique_for_overwrite<char[]>(kCrcCopyBlock);
  uint32_t running = 0xFFFFFFFFu;
  for (;;) {
    size_t got = 0;
    if (int16_t rc = source.Read(buf.get(), kCrcCopyBlock, got); rc != kErrOk) return rc;
    if (got > 0) {
      running = Crc32Update(running, buf.get(), got);
      if (int16_t rc = target.Write(std::string_view(buf.get(), got)); rc != kErrOk) return rc;
    }
    if (got < kCrcCopyBlock) break;
  }
  crc = ~running;
  return kErrOk;
}

// Copies the rest of the open `in` into `target`, created with `targetMode`,
// with the CRC-32 of the bytes into `crc` when it is given; the copy gets the
// time `mtime`, and an incomplete one is removed. 0 or the code.
int16_t CopyIntoNew(tPlatform& platform, tFile& in, std::string_view target, tOpenMode targetMode,
                    int64_t mtime, uint32_t* crc) {
  std::unique_ptr<tFile> out;
  if (int16_t rc = platform.Open(target, targetMode, out); rc != kErrOk) return rc;
  int16_t rc = crc != nullptr ? CopyContentWithCrc(in, *out, *crc) : platform.CopyContent(in, *out);
  const int16_t closeRc = out->Close();
  if (rc == kErrOk) rc = closeRc;
  if (rc != kErrOk) {
    // An incomplete copy is removed, as the copy command does.
    (void)platform.Remove(target);
    return rc;
  }
  // The copy keeps the source's time stamp; a failure to set it is no
  // reason to call the copy failed.
  (void)platform.SetFileTime(target, mtime);
  return kErrOk;
}

// Creates the file a new version of `name` is written to, with the mode of
// `name` from the start (it may hold passwords), in place of one left by a
// run that was stopped while writing it; 0 or the code.
int16_t CreateReplacement(tPlatform& platform, std::string_view name, std::string_view temp,
                          std::unique_ptr<tFile>& file) {
  if (PathExists(platform, temp)) (void)platform.Remove(temp);
  return platform.CreateNewLike(temp, name, file);
}

}  // namespace

bool PathExists(tPlatform& platform, std::string_view name) {
  return platform.Stat(name).has_value();
}

bool DirectoryExists(tPlatform& platform, std::string_view dir) {
  std::string path(dir);
  // "C:\" and "/" name roots; anything longer loses its trailing separator.
  while (path.size() > 1 && IsPathSep(path.back()) && path[path.size() - 2] != ':') {
    path.pop_back();
  }
  if (path.empty()) return false;
  std::optional<tFileInfo> info = platform.Stat(path);
  return info.has_value() && info->IsDir;
}

bool FileExists(tPlatform& platform, std::string_view name) {
  // Looked up, not opened: a file that cannot be opened for the moment is
  // still there, and taking it for gone would skip the work it stands for
  // (a journal left undeleted, kept announcements never written).
  std::optional<tFileInfo> info = platform.Stat(name);
  return info.has_value() && !info->IsDir;
}

bool DirExists(tPlatform& platform, std::string_view path) {
  return IsDriveRoot(path) || DirectoryExists(platform, path);
}

bool MakeDirs(tPlatform& platform, std::string_view path) {
  std::string_view cut = path.substr(0, kMakeDirsMax);
  if (cut.empty()) return false;
  if (MakeOneDir(platform, cut)) return true;
  size_t sep = LastSepPos(cut);
  if (sep == 0) return false;
  // The parent's result does not matter: the second attempt decides.
  (void)MakeDirs(platform, cut.substr(0, sep - 1));
  return MakeOneDir(platform, cut);
}

bool DeleteFile(tPlatform& platform, std::string_view name) {
  return platform.Remove(name) == kErrOk;
}

bool MoveFile(tPlatform& platform, std::string_view source, std::string_view target,
              tMoveMode mode) {
  return MoveFileCode(platform, source, target, mode) == kErrOk;
}

int16_t MoveFileCode(tPlatform& platform, std::string_view source, std::string_view target,
                     tMoveMode mode) {
  return MoveFileCode(platform, source, target, mode, nullptr);
}

int16_t MoveFileCode(tPlatform& platform, std::string_view source, std::string_view target,
                     tMoveMode mode, std::optional<uint32_t>* copiedCrc) {
  if (copiedCrc != nullptr) copiedCrc->reset();
  if (mode == mvKeepTarget && PathExists(platform, target)) return kErrFileExists;
  // Replacing renames over the target in one step, so the target is never
  // missing and a large file is never copied within one file system.
  int16_t rc =
      mode == mvReplace ? platform.Replace(source, target) : platform.Rename(source, target);
  if (rc == kErrOk) return kErrOk;
  // Across file systems, or onto an existing target when replacing: copy,
  // then drop the source only once the target holds its content. A move
  // that keeps the target creates the copy only where no file has appeared
  // since the test above.
  const int16_t copyRc =
      CopyToCode(platform, source, target, mode == mvReplace ? omCreate : omCreateNew, copiedCrc);
  // When both fail, the rename tells the cause (a missing directory, no
  // permission), unless it failed only for the other file system.
  if (copyRc != kErrOk) return rc == kErrNotSameDevice ? copyRc : rc;
  return platform.Remove(source);
}

bool RenameOrCopy(tPlatform& platform, std::string_view source, std::string_view target) {
  return MoveFile(platform, source, target, mvReplace);
}

bool CopyFile(tPlatform& platform, std::string_view source, std::string_view target) {
  return CopyTo(platform, source, target, omCreate);
}

bool CopyTo(tPlatform& platform, std::string_view source, std::string_view target,
            tOpenMode targetMode) {
  return CopyToCode(platform, source, target, targetMode) == kErrOk;
}

int16_t CopyToCode(tPlatform& platform, std::string_view source, std::string_view target,
                   tOpenMode targetMode) {
  return CopyToCode(platform, source, target, targetMode, nullptr);
}

int16_t CopyToCode(tPlatform& platform, std::string_view source, std::string_view target,
                   tOpenMode targetMode, std::optional<uint32_t>* crc) {
  if (crc != nullptr) crc->reset();
  std::optional<tFileInfo> info = platform.Stat(source);
  if (!info) return kErrFileNotFound;
  if (info->IsDir) return kErrAccessDenied;
  // Creating the target would truncate a source that is the same file.
  if (EqualsNoCase(platform.HostPath(source), platform.HostPath(target))) return kErrOk;

  std::unique_ptr<tFile> in;
  if (int16_t rc = platform.Open(source, omRead, in); rc != kErrOk) return rc;
  uint32_t copiedCrc = 0;
  const int16_t rc =
      CopyIntoNew(platform, *in, target, targetMode, info->MTime, crc ? &copiedCrc : nullptr);
  (void)in->Close();
  if (rc == kErrOk && crc != nullptr) *crc = copiedCrc;
  return rc;
}

int16_t CopyOpenWithCrc(tPlatform& platform, tFile& source, std::string_view target,
                        tOpenMode targetMode, int64_t mtime, uint32_t& crc) {
  return CopyIntoNew(platform, source, target, targetMode, mtime, &crc);
}

int16_t PlaceCopy(tPlatform& platform, std::string_view copy, std::string_view source,
                  std::string_view target, tMoveMode mode) {
  if (mode == mvKeepTarget && PathExists(platform, target)) return kErrFileExists;
  const int16_t rc =
      mode == mvReplace ? platform.Replace(copy, target) : platform.Rename(copy, target);
  if (rc != kErrOk) return rc;
  return platform.Remove(source);
}

int16_t OpenForAppend(tPlatform& platform, std::string_view name, std::unique_ptr<tFile>& file) {
  // Opening an existing file never truncates it, even if it could not be
  // opened for a moment.
  std::unique_ptr<tFile> opened;
  if (int16_t rc = platform.Open(name, omAppend, opened); rc != kErrOk) return rc;
  if (int16_t rc = opened->SeekEnd(); rc != kErrOk) {
    (void)opened->Close();
    return rc;
  }
  file = std::move(opened);
  return kErrOk;
}

int16_t AppendWhole(tFile& file, std::string_view data) {
  return AppendWhole(file, data, file.Tell());
}

int16_t AppendWhole(tFile& file, std::string_view data, uint64_t end) {
  const int16_t rc = file.Write(data);
  if (rc == kErrOk) return kErrOk;
  uint64_t now = 0;
  if (file.Size(now) == kErrOk && now >= end && now <= end + data.size() &&
      file.Seek(end) == kErrOk) {
    (void)file.Truncate();
  }
  return rc;
}

bool CreateFlagFile(tPlatform& platform, std::string_view name) {
  std::unique_ptr<tFile> file;
  if (platform.Open(name, omCreate, file) != kErrOk) return false;
  int16_t rc = file->Write("\r\n");
  int16_t closeRc = file->Close();
  return rc == kErrOk && closeRc == kErrOk;
}

uint64_t FileSizeOf(tPlatform& platform, std::string_view name) {
  std::unique_ptr<tFile> file;
  if (platform.Open(name, omRead, file) != kErrOk) return 0;
  uint64_t size = 0;
  if (file->Size(size) != kErrOk) size = 0;
  (void)file->Close();
  return size;
}

int16_t ReadWholeFile(tPlatform& platform, std::string_view name, std::string& content,
                      size_t maxBytes, uint64_t& size) {
  content.clear();
  size = 0;
  std::unique_ptr<tFile> file;
  if (int16_t rc = platform.Open(name, omRead, file); rc != kErrOk) return rc;
  // One block for every call, never cleared: most files are read with one
  // call into it.
  static thread_local const std::unique_ptr<char[]> buf =
      std::make_unique_for_overwrite<char[]>(kCopyChunk);
  for (;;) {
    size_t got = 0;
    if (int16_t rc = file->Read(buf.get(), kCopyChunk, got); rc != kErrOk) {
      (void)file->Close();
      return rc;
    }
    content.append(buf.get(), got);
    if (content.size() > maxBytes) {
      if (file->Size(size) != kErrOk || size < content.size()) size = content.size();
      content.clear();
      break;
    }
    if (got < kCopyChunk) break;
  }
  return file->Close();
}

int16_t ReadWholeFile(tPlatform& platform, std::string_view name, std::string& content) {
  uint64_t size = 0;
  return ReadWholeFile(platform, name, content, std::numeric_limits<size_t>::max(), size);
}

int16_t TakeAccessOf(tPlatform& platform, std::string_view name, std::string_view temp) {
  int16_t rc = platform.CopyAccess(name, temp);
  // A file written for the first time keeps the mode it was created with.
  return rc == kErrFileNotFound ? kErrOk : rc;
}

int16_t ReplaceKeepingAccess(tPlatform& platform, std::string_view temp, std::string_view name) {
  if (int16_t rc = TakeAccessOf(platform, name, temp); rc != kErrOk) return rc;
  return platform.Replace(temp, name);
}

std::string ReplacementName(std::string_view name) { return std::string(name) + "$"; }

int16_t ReplaceFileContent(tPlatform& platform, std::string_view name, std::string_view content) {
  const std::string temp = ReplacementName(name);
  std::unique_ptr<tFile> file;
  if (int16_t rc = CreateReplacement(platform, name, temp, file); rc != kErrOk) return rc;
  // Owner and group too, before the content goes in.
  int16_t rc = TakeAccessOf(platform, name, temp);
  if (rc == kErrOk) rc = file->Write(content);
  if (rc == kErrOk) rc = file->Sync();
  int16_t closeRc = file->Close();
  if (rc == kErrOk) rc = closeRc;
  if (rc == kErrOk) rc = platform.Replace(temp, name);
  if (rc != kErrOk) (void)platform.Remove(temp);
  return rc;
}

std::vector<std::string> SplitTextLines(std::string_view content) {
  std::vector<std::string> lines;
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Cut(line, kTextLineMax));
  }
  return lines;
}

tReplacementFile::~tReplacementFile() {
  if (committed_ || !file_) return;
  (void)file_->Close();
  (void)platform_.Remove(temp_);
}

bool tReplacementFile::Create() {
  if (CreateReplacement(platform_, name_, temp_, file_) != kErrOk) return false;
  if (TakeAccessOf(platform_, name_, temp_) == kErrOk) return true;
  (void)file_->Close();
  file_.reset();
  (void)platform_.Remove(temp_);
  return false;
}

bool tReplacementFile::Commit() {
  if (!file_) return false;
  bool ok = file_->Write(data_) == kErrOk;
  ok = ok && file_->Sync() == kErrOk;
  ok = file_->Close() == kErrOk && ok;
  ok = ok && platform_.Replace(temp_, name_) == kErrOk;
  if (!ok) {
    (void)platform_.Remove(temp_);
    file_.reset();
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace kv
