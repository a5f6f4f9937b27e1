// File operations over the host layer, with the fallbacks that decide how
// files move between directories and file systems.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kv {

enum tMoveMode : uint8_t { mvKeepTarget, mvReplace };

// Whether a file (not a directory) of that name exists; it is not opened.
[[nodiscard]] bool FileExists(tPlatform& platform, std::string_view name);
// Whether a file or directory of that name exists.
[[nodiscard]] bool PathExists(tPlatform& platform, std::string_view name);
// Whether the directory exists; a trailing separator is allowed.
[[nodiscard]] bool DirectoryExists(tPlatform& platform, std::string_view dir);
// DirectoryExists that takes a drive root ("C:" or "C:\") for one without
// touching the disk. A file of that name is no directory.
[[nodiscard]] bool DirExists(tPlatform& platform, std::string_view path);
// Creates the directory and its missing parents; paths are cut to 128.
[[nodiscard]] bool MakeDirs(tPlatform& platform, std::string_view path);
[[nodiscard]] bool DeleteFile(tPlatform& platform, std::string_view name);
// mvKeepTarget refuses when the target exists (MoveFile); mvReplace replaces
// it (RenameOrCopy). A rename that fails falls back to copy and delete.
[[nodiscard]] bool MoveFile(tPlatform& platform, std::string_view source, std::string_view target,
                            tMoveMode mode = mvKeepTarget);
// The same with the cause of a failure: 0, or the code of the step that
// failed (kErrFileExists for a target that mvKeepTarget keeps; the code of
// the copy when a rename across file systems fell back to copying).
[[nodiscard]] int16_t MoveFileCode(tPlatform& platform, std::string_view source,
                                   std::string_view target, tMoveMode mode = mvKeepTarget);
// The same; when the move copied the file (across file systems), `copiedCrc`
// receives the CRC-32 of the copy, taken in the same pass, and is empty
// otherwise.
[[nodiscard]] int16_t MoveFileCode(tPlatform& platform, std::string_view source,
                                   std::string_view target, tMoveMode mode,
                                   std::optional<uint32_t>* copiedCrc);
[[nodiscard]] bool RenameOrCopy(tPlatform& platform, std::string_view source,
                                std::string_view target);
// Native copy; true if the target holds the source's content afterwards.
[[nodiscard]] bool CopyFile(tPlatform& platform, std::string_view source, std::string_view target);
// The same, creating the target with the given mode (omCreateNew: only when
// it does not exist).
[[nodiscard]] bool CopyTo(tPlatform& platform, std::string_view source, std::string_view target,
                          tOpenMode targetMode);
// CopyTo with the code of the step that failed; 0 when the copy is whole.
[[nodiscard]] int16_t CopyToCode(tPlatform& platform, std::string_view source,
                                 std::string_view target, tOpenMode targetMode);
// The same with the CRC-32 of the content copied, taken in the same pass;
// `crc` stays empty when nothing was copied (a failure, or a target that is
// the source itself).
[[nodiscard]] int16_t CopyToCode(tPlatform& platform, std::string_view source,
                                 std::string_view target, tOpenMode targetMode,
                                 std::optional<uint32_t>* crc);
// Copies what is left to read of the open `source` into `target`, created
// with `targetMode`, and takes the CRC-32 of the bytes on the way, in one
// pass; the copy gets the time `mtime`. An incomplete copy is removed. 0 or
// the code of the step that failed.
[[nodiscard]] int16_t CopyOpenWithCrc(tPlatform& platform, tFile& source, std::string_view target,
                                      tOpenMode targetMode, int64_t mtime, uint32_t& crc);
// Finishes a move across file systems whose copy was made beforehand: puts
// `copy`, a whole copy of `source` beside `target`, in place of `target` as
// MoveFileCode would (mvKeepTarget refuses an existing target with
// kErrFileExists), then removes `source`. 0 or the code; `copy` stays when
// it could not be put in place.
[[nodiscard]] int16_t PlaceCopy(tPlatform& platform, std::string_view copy, std::string_view source,
                                std::string_view target, tMoveMode mode);
// Opens an existing file positioned at its end, or creates it; 0 or the code.
[[nodiscard]] int16_t OpenForAppend(tPlatform& platform, std::string_view name,
                                    std::unique_ptr<tFile>& file);
// Writes `data` at the current position of an open file that stands at its
// end, in one piece: a write that fails part way (a full disk) is cut back
// to the length the file had, so that no partial line or record is left for
// the next append to run into. 0 or the code of the write.
[[nodiscard]] int16_t AppendWhole(tFile& file, std::string_view data);
// The same for a file opened with omAppend, whose writes go to its end as it
// is then, and whose length before the write is known to be `end`: a failed
// write is cut back to `end` only when the file holds no more than `end` and
// the data, so lines another program appended meanwhile stay.
[[nodiscard]] int16_t AppendWhole(tFile& file, std::string_view data, uint64_t end);
// Creates or truncates the file and writes one empty line (CR LF).
[[nodiscard]] bool CreateFlagFile(tPlatform& platform, std::string_view name);
// 0 when the file cannot be opened.
[[nodiscard]] uint64_t FileSizeOf(tPlatform& platform, std::string_view name);

// The whole file into `content`; 0 or the code.
[[nodiscard]] int16_t ReadWholeFile(tPlatform& platform, std::string_view name,
                                    std::string& content);
// ReadWholeFile for a file whose length another program controls: once more
// than `maxBytes` are read (at most one block more), reading stops, `content`
// is emptied and `size` receives the file's length. `size` is 0 when the file
// was read whole.
[[nodiscard]] int16_t ReadWholeFile(tPlatform& platform, std::string_view name,
                                    std::string& content, size_t maxBytes, uint64_t& size);
// Gives `temp` the mode, owner and group of `name` when that exists, so the
// file that takes its place keeps them; 0 or the code.
[[nodiscard]] int16_t TakeAccessOf(tPlatform& platform, std::string_view name,
                                   std::string_view temp);
// Puts the complete file `temp` in place of `name` in one step, keeping the
// mode, owner and group of the file it replaces; 0 or the code.
[[nodiscard]] int16_t ReplaceKeepingAccess(tPlatform& platform, std::string_view temp,
                                           std::string_view name);
// The file beside `name` that a new version of it is written to before it
// takes its place: the name followed by "$". Only this program makes such
// names, so one that is there when no run writes it is a copy left by a run
// that was stopped while writing.
[[nodiscard]] std::string ReplacementName(std::string_view name);
// Writes `content` to the file ReplacementName(name), made anew with the mode
// of `name` from its first moment, makes it durable and puts it in place of
// `name`, so a crash leaves either the old or the new file. The new file
// keeps the mode, owner and group of the old one.
[[nodiscard]] int16_t ReplaceFileContent(tPlatform& platform, std::string_view name,
                                         std::string_view content);

// A new version of a list file, written beside it (its name and "$") and put
// in its place only when complete and on disk, so that a crash at any moment
// leaves either the old or the new file whole, with the old one's mode,
// owner and group. Dropped without a trace unless committed.
class tReplacementFile {
 public:
  tReplacementFile(tPlatform& platform, std::string name)
      : platform_(platform), name_(std::move(name)), temp_(ReplacementName(name_)) {}
  ~tReplacementFile();
  tReplacementFile(const tReplacementFile&) = delete;
  tReplacementFile& operator=(const tReplacementFile&) = delete;

  // False when the file beside cannot be created, or not be given the mode of
  // the file it is to replace. It is made with that mode from the start, in
  // place of one that a stopped run left.
  [[nodiscard]] bool Create();
  void Append(std::string_view data) { data_.append(data); }
  // Writes, syncs and closes the new file and puts it in place; false on any
  // failure, and the old file stays as it was.
  [[nodiscard]] bool Commit();

 private:
  tPlatform& platform_;
  std::string name_;
  std::string temp_;
  std::string data_;
  std::unique_ptr<tFile> file_;
  bool committed_ = false;
};

// The characters of a text line that are kept when it is read.
constexpr size_t kTextLineMax = 255;

// Splits text into lines as text files are read: a line ends at LF, a CR
// before it is dropped, and only the first kTextLineMax characters of a line
// are kept.
[[nodiscard]] std::vector<std::string> SplitTextLines(std::string_view content);

}  // namespace kv
