#include "outbound/binkley.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "outbound/outbound_names.h"
#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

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

// Calls `take(path, kind)` for each file that a flow file's lines still queue.
template <typename Take>
void ForEachFlowEntry(std::string_view content, Take&& take) {
  for (const std::string& line : SplitTextLines(content)) {
    if (!line.empty() && line[0] == '~') continue;  // already handled by the mailer
    std::string_view entry = line;
    tSendKind kind = skPlain;
    if (!entry.empty() && (entry[0] == '#' || entry[0] == '^')) {
      kind = entry[0] == '^' ? skDelete : skTruncate;
      entry.remove_prefix(1);
    }
    take(entry, kind);
  }
}

void AddFlowEntries(std::string_view content, tQueuedFiles& queued) {
  ForEachFlowEntry(content, [&queued](std::string_view path, tSendKind) { queued.Add(path); });
}

// The zone whose files are in the domain's bare directory: the one its
// DOMAINS entry names, else that of our first address in the domain; 0 when
// neither gives one.
uint16_t DomainZone(const tConfig& config, std::string_view domainName) {
  uint16_t zone = 0;
  for (const tDomain& domain : config.Domains) {
    if (EqualsNoCase(domain.Name, domainName) && domain.Zone != 0) zone = domain.Zone;
  }
  if (zone != 0) return zone;
  for (const tAddress& own : config.Addresses) {
    if (EqualsNoCase(own.Domain, domainName)) return own.Zone;
  }
  return 0;
}

// The directory of the destination's zone and domain.
std::string ZoneDir(const tConfig& config, const std::string& outbound, const tAddress& main,
                    const tAddress& dest) {
  if (!dest.Domain.empty() && !main.Domain.empty() && dest.Domain != main.Domain) {
    // Other domains live beside the outbound directory, named by their
    // abbreviation: the domain's own zone in the bare directory, where a
    // mailer configured with the domain's directory and zone looks for it,
    // other zones with the zone as extension.
    size_t cut = outbound.find_last_of("\\/");
    std::string base = cut == std::string::npos ? std::string() : outbound.substr(0, cut + 1);
    std::string name = dest.Domain;
    for (const tDomain& domain : config.Domains) {
      if (EqualsNoCase(domain.Name, dest.Domain)) name = domain.Abbrev;
    }
    if (dest.Zone != 0 && dest.Zone == DomainZone(config, dest.Domain)) return base + name;
    // Always three digits here, also for zones from 4096 on.
    return base + name + "." + ZoneHex(static_cast<uint16_t>(dest.Zone & 0x0FFF));
  }
  if (dest.Zone == main.Zone) return outbound;
  return outbound + "." + ZoneHex(dest.Zone);
}

}  // namespace

tBTOutbound::tBTOutbound(tPlatform& platform, const tConfig& config, tLog& log,
                         std::string outboundDir, tAddress mainAddr)
    : platform_(platform),
      config_(config),
      log_(log),
      outboundDir_(std::move(outboundDir)),
      mainAddr_(std::move(mainAddr)) {}

tNodeNames tBTOutbound::LinkNames(const tUser& link) const {
  const tAddress& dest = AddressMatches(link.ArcAddr, tAddress{}) ? link.Addr : link.ArcAddr;
  return NodeNames(ZoneDir(config_, outboundDir_, mainAddr_, dest), dest);
}

std::string tBTOutbound::FlowPath(const tUser& link) {
  const tAddress& dest = AddressMatches(link.ArcAddr, tAddress{}) ? link.Addr : link.ArcAddr;
  // A toss asks for every TIC: the path of a destination is worked out once.
  for (const tKnownFlow& known : knownFlows_) {
    if (known.Mail == link.Mail && known.Dest == dest) return known.Path;
  }
  const tNodeNames names = LinkNames(link);
  const std::string& checkDir = names.Dir;
  std::string path = names.Stem + std::string(FlavourExt(link.Mail));

  // The tree only grows during a run: a directory seen once is not looked at again.
  if (knownDirs_.count(checkDir) == 0) {
    if (DirExists(platform_, checkDir)) {
      knownDirs_.insert(checkDir);
    } else if (MakeDirs(platform_, checkDir)) {
      knownDirs_.insert(checkDir);
      log_.Write(2, "Created directory \"" + checkDir + "\"");
    } else {
      log_.Write(1, "Couldn't create directory \"" + checkDir + "\"!");
      return path;
    }
  }
  knownFlows_.push_back({dest, link.Mail, path});
  return path;
}

bool tBTOutbound::IsBusy(const tUser& link) {
  return FileExists(platform_, WithExt(FlowPath(link), "bsy"));
}

std::string tBTOutbound::MailerMark(const tUser& link, tMarkLook look) {
  const std::string flow = FlowPath(link);
  // A toss asks for every file it forwards: within one second the answer
  // seen is taken again, so that a toss of many files looks at the marks a
  // few times, not twice per file and link.
  const int64_t second = platform_.UnixNow();
  auto seen = marksSeen_.find(flow);
  if (look == mlRecent && seen != marksSeen_.end() && seen->second.Second == second) {
    return seen->second.Mark;
  }
  std::string mark;
  // A session (".bsy"), or a call that is about to become one (".csy").
  for (std::string_view ext : {"bsy", "csy"}) {
    std::string path = WithExt(flow, ext);
    if (platform_.Stat(path).has_value()) {
      mark = std::move(path);
      break;
    }
  }
  marksSeen_[flow] = {mark, second};
  return mark;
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

namespace {

// Appends the flow line of one file to `lines`.
void AddFlowLine(std::string& lines, std::string_view path, tSendKind kind) {
  if (kind == skDelete) lines += '^';
  if (kind == skTruncate) lines += '#';
  lines.append(path);
  lines += "\r\n";
}

std::string FlowLine(std::string_view path, tSendKind kind) {
  std::string line;
  line.reserve(path.size() + 3);
  AddFlowLine(line, path, kind);
  return line;
}

}  // namespace

bool tBTOutbound::SendFile(const tUser& link, std::string_view path, tSendKind kind) {
  return AppendToFlow(FlowPath(link), FlowLine(path, kind));
}

bool tBTOutbound::SendFileAndTic(const tUser& link, std::string_view file, std::string_view tic) {
  // Both lines built in one string, for the one write that queues them.
  std::string lines;
  lines.reserve(file.size() + tic.size() + 5);
  AddFlowLine(lines, file, skPlain);
  AddFlowLine(lines, tic, skDelete);
  return AppendToFlow(FlowPath(link), std::move(lines));
}

bool tBTOutbound::AppendToFlow(const std::string& flow, std::string lines) {
  // The mailer may take the flow file away at any moment, so it is opened
  // for each addition, and the lines go in with one write at its end as it
  // is then. Creating never truncates: a flow file that exists but could
  // not be opened still holds queued entries.
  std::unique_ptr<tFile> file;
  int16_t appendRc = platform_.Open(flow, omAppend, file);
  if (appendRc != kErrOk) {
    int16_t createRc = platform_.Open(flow, omCreateNew, file);
    if (createRc != kErrOk) {
      log_.Write(1, "Couldn't open \"" + flow + "\": Error " + IntToStr(appendRc) + ", " +
                        IntToStr(createRc) + "!");
      return false;
    }
  }
  // Another program may have left its last line without a line end: the new
  // line must not run into it. A flow file as this run left it ends with
  // one, and need not be read.
  uint64_t size = 0;
  if (file->Size(size) != kErrOk) size = 0;
  auto left = leftSizes_.find(flow);
  if (size > 0 && (left == leftSizes_.end() || left->second != size)) {
    char last = '\n';
    size_t got = 0;
    if (file->Seek(size - 1) == kErrOk && file->Read(&last, 1, got) == kErrOk && got == 1 &&
        last != '\n') {
      lines.insert(0, "\r\n");
    }
  }
  // Part of a line would run into the next line queued.
  const bool written = AppendWhole(*file, lines, size) == kErrOk;
  if (!written) {
    log_.Write(1, "Error writing \"" + flow + "\"!");
    leftSizes_.erase(flow);
  } else {
    leftSizes_[flow] = size + lines.size();
  }
  if (file->Close() != kErrOk) log_.Write(1, "Couldn't close \"" + flow + "\"!");
  return written;
}

bool tBTOutbound::IsSent(const tUser& link, std::string_view path) {
  return !QueuedFiles(link).Holds(path);
}

tQueuedFiles tBTOutbound::QueuedFiles(const tUser& link) {
  tQueuedFiles queued(pcIgnoreCase);
  std::string flow = FlowPath(link);
  // The mailer sends every flavour once a session runs.
  for (char flavour : {'f', 'c', 'd', 'h'}) {
    flow[flow.size() - 3] = flavour;
    std::string content;
    if (ReadWholeFile(platform_, flow, content) != kErrOk) continue;
    AddFlowEntries(content, queued);
  }
  return queued;
}

tQueueListing tBTOutbound::ListQueued(const tUser& link) {
  tQueueListing listing;
  const std::string stem = LinkNames(link).Stem;
  for (std::string_view ext : {".flo", ".clo", ".dlo", ".hlo"}) {
    const std::string flow = stem + std::string(ext);
    std::string content;
    const int16_t rc = ReadWholeFile(platform_, flow, content);
    if (rc == kErrFileNotFound || rc == kErrPathNotFound) continue;
    if (rc != kErrOk) {
      listing.Readable = false;
      continue;
    }
    ForEachFlowEntry(content, [&listing](std::string_view path, tSendKind kind) {
      listing.Entries.push_back({std::string(path), kind, 0});
    });
  }
  return listing;
}

std::string tBTOutbound::GetArchiveName(const tUser& link) {
  std::string flow = FlowPath(link);
  flow.resize(flow.size() - 4);  // the flavour's ".?lo"
  // An empty archive has been sent by the mailer; the next name is free.
  return FindArchiveName(
      platform_, log_, link, flow,
      [](const std::string&, const tFileInfo& info) { return info.IsDir || info.Size != 0; });
}

void tBTOutbound::PurgeSent() {
  size_t sep = LastSepPos(outboundDir_);
  // The walk covers the outbound's parent, where the zone and domain
  // directories are. Without a parent to share, it stays inside the outbound
  // rather than covering the current directory or the host root.
  std::string start = sep <= 1 ? outboundDir_ : outboundDir_.substr(0, sep - 1);
  PurgeEmptiedArchives(platform_, log_, start, "");
}

}  // namespace kv
