#include "outbound/binkley.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr uint16_t kFourDigitZones = 4096;
// Links to directories are followed by directory searches; a loop of them
// must not make the purge walk recurse for ever.
constexpr int kMaxWalkDepth = 32;

std::string ThreeHex(uint16_t number) { return HexWord(number).substr(1); }

std::string_view FlavourExt(uint8_t mail) {
  switch (mail) {
    case mfDirect:
      return ".dlo";
    case mfHold:
      return ".hlo";
    case mfCrash:
      return ".clo";
    default:
      return ".flo";
  }
}

// The flow path with its last three characters replaced.
std::string WithExt(std::string_view flow, std::string_view ext) {
  return std::string(flow.substr(0, flow.size() - 3)) + std::string(ext);
}

// 1-based position of the last separator that is not the final character.
size_t LastSepPos(std::string_view path) {
  return std::max(LastPos("\\", path), LastPos("/", path));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An archive name: an extension of "c" and two decimal digits.
bool IsArchiveName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.size() - dot != 4) return false;
  std::string_view ext = name.substr(dot + 1);
  return (ext[0] == 'c' || ext[0] == 'C') && IsDigit(ext[1]) && IsDigit(ext[2]);
}

// Whether a flow file holds a line that queues `path`.
bool FlowHolds(std::string_view content, std::string_view path) {
  for (const std::string& line : SplitTextLines(content)) {
    if (!line.empty() && line[0] == '~') continue;  // already handled by the mailer
    std::string_view entry = line;
    if (!entry.empty() && (entry[0] == '#' || entry[0] == '^')) entry.remove_prefix(1);
    if (EqualsNoCase(entry, path)) return true;
  }
  return false;
}

// The directory of the destination's zone and domain.
std::string ZoneDir(const tConfig& config, const std::string& outbound, const tAddress& main,
                    const tAddress& dest) {
  if (!dest.Domain.empty() && !main.Domain.empty() && dest.Domain != main.Domain) {
    // Other domains live beside the outbound directory, named by their abbreviation.
    size_t cut = outbound.find_last_of("\\/");
    std::string base = cut == std::string::npos ? std::string() : outbound.substr(0, cut + 1);
    std::string name = dest.Domain;
    for (const tDomain& domain : config.Domains) {
      if (EqualsNoCase(domain.Name, dest.Domain)) name = domain.Abbrev;
    }
    return base + name + "." + ThreeHex(dest.Zone);
  }
  if (dest.Zone == main.Zone) return outbound;
  if (dest.Zone < kFourDigitZones) return outbound + "." + ThreeHex(dest.Zone);
  return outbound + "." + HexWord(dest.Zone);
}

// Deletes the emptied archives in dir and below it, depth first.
void PurgeDir(tPlatform& platform, tLog& log, const std::string& dir, int depth) {
  if (depth > kMaxWalkDepth) return;
  for (const tDirEntry& entry : platform.FindFiles(JoinPath(dir, "*.*"), saFiles | saDirs)) {
    if (entry.Name.empty() || entry.Name[0] == '.') continue;
    std::string path = JoinPath(dir, entry.Name);
    if (entry.IsDir) {
      PurgeDir(platform, log, path, depth + 1);
      continue;
    }
    if (entry.Size != 0 || !IsArchiveName(entry.Name)) continue;
    platform.ConsoleWrite("Deleting " + path + "...");
    if (platform.Remove(path) == kErrOk) {
      platform.ConsoleWrite(" Done\n");
      log.Write(3, "Deleted " + Quoted(path));
    } else {
      platform.ConsoleWrite("\n");
      log.Write(1, "Couldn't delete " + path + "!");
    }
  }
}

}  // namespace

tBTOutbound::tBTOutbound(tPlatform& platform, const tConfig& config, tLog& log,
                         std::string outboundDir, tAddress mainAddr)
    : platform_(platform),
      config_(config),
      log_(log),
      outboundDir_(std::move(outboundDir)),
      mainAddr_(std::move(mainAddr)) {}

std::string tBTOutbound::FlowPath(const tUser& link) {
  const tAddress& dest = AddressMatches(link.ArcAddr, tAddress{}) ? link.Addr : link.ArcAddr;
  const std::string dir = ZoneDir(config_, outboundDir_, mainAddr_, dest);
  std::string path = JoinPath(dir, HexWord(dest.Net) + HexWord(dest.Node));
  std::string checkDir = dir;
  if (dest.Point != 0) {
    checkDir = path + ".pnt";
    path = JoinPath(checkDir, "0000" + HexWord(dest.Point));
  }
  path += FlavourExt(link.Mail);

  // The tree only grows during a run: a directory seen once is not looked at again.
  if (knownDirs_.count(checkDir) == 0) {
    if (DirExists(platform_, checkDir)) {
      knownDirs_.insert(checkDir);
    } else if (MakeDirs(platform_, checkDir)) {
      knownDirs_.insert(checkDir);
      log_.Write(2, "Created directory \"" + checkDir + "\"");
    } else {
      log_.Write(1, "Couldn't create directory \"" + checkDir + "\"!");
    }
  }
  return path;
}

bool tBTOutbound::IsBusy(const tUser& link) {
  return FileExists(platform_, WithExt(FlowPath(link), "bsy"));
}

void tBTOutbound::SetBusy(const tUser& link) {
  std::string busy = WithExt(FlowPath(link), "bsy");
  std::unique_ptr<tFile> file;
  int16_t rc = platform_.Open(busy, omCreate, file);
  if (rc == kErrOk) rc = file->Close();
  if (rc != kErrOk) log_.Write(1, "Could not create BusyFile \"" + busy + "\"!");
}

void tBTOutbound::ClearBusy(const tUser& link) {
  std::string busy = WithExt(FlowPath(link), "bsy");
  if (platform_.Remove(busy) != kErrOk) {
    log_.Write(1, "Could not remove BusyFile \"" + busy + "\"!");
  }
}

void tBTOutbound::SendFile(const tUser& link, std::string_view path, tSendKind kind) {
  std::string flow = FlowPath(link);
  // The mailer may take the flow file away at any moment, so it is opened
  // for each line. Creating never truncates: a flow file that exists but
  // could not be opened still holds queued entries.
  std::unique_ptr<tFile> file;
  int16_t appendRc = platform_.Open(flow, omReadWrite, file);
  if (appendRc == kErrOk) {
    appendRc = file->SeekEnd();
    if (appendRc != kErrOk) {
      (void)file->Close();
      file.reset();
    }
  }
  if (appendRc != kErrOk) {
    int16_t createRc = platform_.Open(flow, omCreateNew, file);
    if (createRc != kErrOk) {
      log_.Write(1, "Couldn't open \"" + flow + "\": Error " + IntToStr(appendRc) + ", " +
                        IntToStr(createRc) + "!");
      return;
    }
  }

  std::string line;
  if (kind == skDelete) line = "^";
  if (kind == skTruncate) line = "#";
  line.append(path);
  line += "\r\n";
  if (file->Write(line) != kErrOk) log_.Write(1, "Error writing \"" + flow + "\"!");
  if (file->Close() != kErrOk) log_.Write(1, "Couldn't close \"" + flow + "\"!");
}

bool tBTOutbound::IsSent(const tUser& link, std::string_view path) {
  std::string flow = FlowPath(link);
  std::string wanted = UpperCase(path);
  for (char flavour : {'f', 'c', 'd', 'h'}) {
    flow[flow.size() - 3] = flavour;
    std::string content;
    if (ReadWholeFile(platform_, flow, content) != kErrOk) continue;
    if (FlowHolds(content, wanted)) return false;
  }
  return true;
}

std::string tBTOutbound::GetArchiveName(const tUser& link) {
  std::string name = WithExt(FlowPath(link), "c00");
  for (;;) {
    std::optional<tFileInfo> info = platform_.Stat(name);
    // An empty archive has been sent by the mailer; the next name is free.
    if (!info || info->IsDir || info->Size != 0) return name;
    char& last = name[name.size() - 1];
    char& tens = name[name.size() - 2];
    if (last == '9' && tens == '9') break;
    if (last == '9') {
      ++tens;
    } else {
      ++last;
    }
  }
  log_.Write(1, "no free archive name for \"" + link.Name + "\" (" + FormatAddress(link.Addr) +
                    ")!");
  return {};
}

void tBTOutbound::PurgeSent() {
  size_t sep = LastSepPos(outboundDir_);
  // The walk covers the outbound's parent, where the zone and domain
  // directories are. Without a parent to share, it stays inside the outbound
  // rather than covering the current directory or the host root.
  std::string start = sep <= 1 ? outboundDir_ : outboundDir_.substr(0, sep - 1);
  PurgeDir(platform_, log_, start, 0);
}

}  // namespace kv
