/*
 * Makes, measures and removes directories whose names carry the id of the process that made them.
 * MakeScratchDir writes that id into the name and PidOf reads it back, which lets
 * RemoveLeftScratchDirs spare the directories of runs still going. Measuring and removal walk the
 * tree recursively, each with a depth that counts down and stops the descent at 0.
 */
#include "outbound/scratch_dir.h"

#include <vector>

#include "platform/dos_path.h"
#include "util/strings.h"

namespace kv {
namespace {

// Tries for a fresh name.
constexpr unsigned kScratchTries = 100;
// How deep the removal goes: deeper than any tree that the measuring lets
// an unpacker make.
constexpr unsigned kScratchRemoveDepth = 32;

// Hidden entries belong here: one missing from the listing would go uncounted by Measure and be
// left behind by Remove.
constexpr uint8_t kEverything = saFiles | saDirs | saHidden;

void Measure(tPlatform& platform, const std::string& dir, unsigned depth, tDirUsage& usage) {
  for (const tDirEntry& entry : platform.FindFiles(JoinPath(dir, "*"), kEverything)) {
    ++usage.Entries;
    if (entry.Kind == ekFile) usage.Bytes += entry.Size;
    // A directory with a backslash in its name is counted but not entered, since the joined path
    // would be split at that backslash and name another place.
    if (entry.Kind != ekDir || entry.Name.find('\\') != std::string::npos) continue;
    // Starting from 24, a directory found 25 levels below the measured one sets TooDeep, even when
    // it is empty.
    if (depth == 0) {
      usage.TooDeep = true;
    } else {
      Measure(platform, JoinPath(dir, entry.Name), depth - 1, usage);
    }
  }
}

bool Remove(tPlatform& platform, const std::string& dir, unsigned depth) {
  bool whole = true;
  for (const tDirEntry& entry : platform.FindFiles(JoinPath(dir, "*"), kEverything)) {
    if (entry.Name.find('\\') != std::string::npos) {
      whole = false;
      continue;
    }
    std::string path = JoinPath(dir, entry.Name);
    if (entry.Kind == ekDir) {
      // The recursive call stands before `whole`, so an earlier failure does not keep the
      // remaining entries from being removed.
      whole = depth > 0 && Remove(platform, path, depth - 1) && whole;
    } else {
      whole = platform.Remove(path) == kErrOk && whole;
    }
  }
  return platform.RemoveDir(dir) == kErrOk && whole;
}

// The process id in "{prefix}{pid}.{hex}"; 0 when the name has none.
uint32_t PidOf(std::string_view name, std::string_view prefix) {
  // The name must be at least as long as the prefix, or substr throws.
  std::string_view rest = name.substr(prefix.size());
  size_t dot = rest.find('.');
  // Ten digits hold the largest 32-bit id, 4294967295, and cannot overflow the 64-bit sum; a
  // ten-digit 4294967296 is turned into 0 at the end.
  if (dot == 0 || dot == std::string_view::npos || dot > 10) return 0;
  uint64_t pid = 0;
  for (char c : rest.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  return pid <= UINT32_MAX ? static_cast<uint32_t>(pid) : 0;
}

}  // namespace

tDirUsage MeasureDir(tPlatform& platform, const std::string& dir) {
  tDirUsage usage;
  Measure(platform, dir, kScratchMeasureDepth, usage);
  return usage;
}

std::optional<std::string> MakeScratchDir(tPlatform& platform, const std::string& parent,
                                          std::string_view prefix) {
  const std::string stem = std::string(prefix) + IntToStr(platform.ProcessId()) + ".";
  for (unsigned i = 0; i < kScratchTries; ++i) {
    std::string name = stem + HexWord(static_cast<uint16_t>(platform.Random(65536))) +
                       HexWord(static_cast<uint16_t>(platform.Random(65536)));
    std::string path = JoinPath(parent, LowerCase(name));
    // When MakeDir fails but something has the name, another name is tried; when nothing has it,
    // the cause lies elsewhere and more names would not help.
    if (platform.MakeDir(path) == kErrOk) return path;
    if (platform.Stat(path) == std::nullopt) return std::nullopt;  // not a taken name
  }
  return std::nullopt;
}

bool RemoveScratchDir(tPlatform& platform, const std::string& dir) {
  return Remove(platform, dir, kScratchRemoveDepth);
}

void RemoveLeftScratchDirs(tPlatform& platform, tLog& log, const std::string& parent,
                           std::string_view prefix) {
  const std::string mask = std::string(prefix) + "*";
  for (const tDirEntry& entry : platform.FindFiles(JoinPath(parent, mask), saDirs | saHidden)) {
    const uint32_t pid = PidOf(entry.Name, prefix);
    // An id that now belongs to a different program does not protect the directory, while one
    // reused by another run of this program keeps it until a later cleanup.
    if (entry.Kind != ekDir || pid == 0 || platform.ProcessState(pid) == psThisProgram) continue;
    const std::string dir = JoinPath(parent, entry.Name);
    if (RemoveScratchDir(platform, dir)) {
      log.Write(2, "Removed " + Quoted(dir) + ", left by a run that was stopped");
    } else {
      log.Write(1, "Couldn't remove " + Quoted(dir) + " and what it holds!");
    }
  }
}

}  // namespace kv
