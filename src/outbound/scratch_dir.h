// Scratch directories that archives are unpacked into: made fresh, measured
// while an unpacker writes into them, removed afterwards, and removed by a
// later run when a killed one left them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/log.h"
#include "platform/platform.h"

namespace kv {

// What a directory holds: the bytes of its files and the count of its files
// and directories, to any depth up to kScratchMeasureDepth; TooDeep when it
// goes deeper than that (such a tree is not measured on).
struct tDirUsage {
  uint64_t Bytes = 0;
  uint64_t Entries = 0;
  bool TooDeep = false;
};
constexpr unsigned kScratchMeasureDepth = 24;

[[nodiscard]] tDirUsage MeasureDir(tPlatform& platform, const std::string& dir);

// A new directory "{prefix}{process id}.{8 hex digits}" in `parent`, of a
// name nobody has: MakeDir refuses one that exists, also a link of that
// name, so what it makes is this run's own. nullopt when none can be made.
[[nodiscard]] std::optional<std::string> MakeScratchDir(tPlatform& platform,
                                                        const std::string& parent,
                                                        std::string_view prefix);

// Removes the directory and what it holds. A link is removed itself, never
// followed; a name holding a backslash cannot be written as a path of this
// system and is left, with the directory. False when something is left.
[[nodiscard]] bool RemoveScratchDir(tPlatform& platform, const std::string& dir);

// Removes the directories "{prefix}{pid}.*" in `parent` whose run is gone
// (no process of that id runs this program), each with a level-2 line; one
// that cannot be removed is logged at level 1.
void RemoveLeftScratchDirs(tPlatform& platform, tLog& log, const std::string& parent,
                           std::string_view prefix);

}  // namespace kv
