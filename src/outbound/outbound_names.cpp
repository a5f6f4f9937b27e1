/*
 * Works out where a link's files lie in an outbound tree, picks the archive to fill and deletes
 * emptied ones. The stem from NodeNames goes to FindArchiveName, which adds the extension and lets
 * the caller's callback judge a file that exists. PurgeEmptiedArchives walks the tree by itself,
 * relying on IsArchiveName to tell archives from other files. No state is kept between calls.
 */
#include "outbound/outbound_names.h"

#include "platform/dos_path.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr uint16_t kFourDigitZones = 4096;
// Links to directories are followed by directory searches; a loop of them
// must not make the purge walk recurse for ever.
constexpr int kMaxWalkDepth = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves to the next archive name; false after the last.
bool NextArchiveName(std::string& name) {
  char& last = name[name.size() - 1];
  char& tens = name[name.size() - 2];
  if (last == '9' && tens == '9') return false;
  if (last == '9') {
    ++tens;
  } else {
    ++last;
  }
  return true;
}

void PurgeDir(tPlatform& platform, tLog& log, const std::string& dir, std::string_view failPrefix,
              int depth) {
  if (depth > kMaxWalkDepth) return;
  for (const tDirEntry& entry : platform.FindFiles(JoinPath(dir, "*.*"), saFiles | saDirs)) {
    // The dot test keeps "." and ".." out of the recursion; other names starting with a dot are
    // passed over too.
    if (entry.Name.empty() || entry.Name[0] == '.') continue;
    std::string path = JoinPath(dir, entry.Name);
    if (entry.IsDir) {
      PurgeDir(platform, log, path, failPrefix, depth + 1);
      continue;
    }
    // An archive that still holds data stays, and so does an empty file with another kind of name.
    if (entry.Size != 0 || !IsArchiveName(entry.Name)) continue;
    platform.ConsoleWrite("Deleting " + path + "...");
    if (platform.Remove(path) == kErrOk) {
      platform.ConsoleWrite(" Done\n");
      log.Write(3, "Deleted " + Quoted(path) + ": sent, emptied by the mailer");
    } else {
      platform.ConsoleWrite("\n");
      log.Write(1, std::string(failPrefix) + "Couldn't delete " + path + "!");
    }
  }
}

}  // namespace

std::string ZoneHex(uint16_t zone) {
  // Zone 2 gives "002", zone 4096 gives "1000".
  return zone < kFourDigitZones ? HexWord(zone).substr(1) : HexWord(zone);
}

tNodeNames NodeNames(std::string_view zoneDir, const tAddress& addr) {
  tNodeNames names{std::string(zoneDir), JoinPath(zoneDir, HexWord(addr.Net) + HexWord(addr.Node))};
  // Net 16, node 1, point 5: Dir ends in "00100001.pnt" and Stem in "00000005" inside it. Dir must
  // be set first, as it is built from the node's stem.
  if (addr.Point != 0) {
    names.Dir = names.Stem + ".pnt";
    names.Stem = JoinPath(names.Dir, "0000" + HexWord(addr.Point));
  }
  return names;
}

bool IsArchiveName(std::string_view name) {
  size_t dot = name.rfind('.');
  // The 4 counts the dot, so ext has exactly three characters to index.
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  std::string_view ext = name.substr(dot + 1);
  return (ext[0] == 'c' || ext[0] == 'C') && IsDigit(ext[1]) && IsDigit(ext[2]);
}

std::string FindArchiveName(tPlatform& platform, tLog& log, const tUser& link,
                            std::string_view stem, const tFillable& fillable) {
  std::string name = std::string(stem) + ".c00";
  do {
    std::optional<tFileInfo> info = platform.Stat(name);
    // A name not on disk is returned without asking the callback, and no file is created.
    if (!info || fillable(name, *info)) return name;
  } while (NextArchiveName(name));
  log.Write(1,
            "no free archive name for \"" + link.Name + "\" (" + FormatAddress(link.Addr) + ")!");
  return {};
}

void PurgeEmptiedArchives(tPlatform& platform, tLog& log, const std::string& dir,
                          std::string_view failPrefix) {
  PurgeDir(platform, log, dir, failPrefix, 0);
}

}  // namespace kv
