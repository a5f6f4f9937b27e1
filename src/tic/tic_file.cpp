#include "tic/tic_file.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "context/run_options.h"
#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

namespace {

constexpr size_t kTicNameTries = 10000;
constexpr uint32_t kTicNameRandomRange = 65535;  // numbers 0 .. 65534

enum tTicKey : uint8_t {
  tkArea,
  tkAreaDesc,
  tkRelease,
  tkReplaces,
  tkFile,
  tkSize,
  tkDate,
  tkCreated,
  tkCrc,
  tkOrigin,
  tkFrom,
  tkTo,
  tkToName,
  tkDest,
  tkDestination,
  tkDesc,
  tkLDesc,
  tkError,
  tkSeenBy,
  tkPath,
  tkPw,
  tkLfile,
  tkFullname,
  tkSha256,
  tkApp,  // no keyword matched
};

// Order matters only where a keyword starts another one; the separator rule
// keeps AREA off AREADESC lines anyway.
constexpr std::array<std::string_view, tkApp> kTicKeywords = {
    "AREA",  "AREADESC", "RELEASE", "REPLACES", "FILE",   "SIZE",  "DATE",        "CREATED",
    "CRC",   "ORIGIN",   "FROM",    "TO",       "TONAME", "DEST",  "DESTINATION", "DESC",
    "LDESC", "ERROR",    "SEENBY",  "PATH",     "PW",     "LFILE", "FULLNAME",    "SHA256",
};

// The keywords by their first letter: bit i of the letter's mask stands for
// kTicKeywords[i]. Every line of every TIC is matched, so a line looks only at
// the two or three keywords that begin with its letter.
constexpr std::array<uint32_t, 26> kKeysByLetter = [] {
  static_assert(kTicKeywords.size() <= 32);
  std::array<uint32_t, 26> masks{};
  for (size_t i = 0; i < kTicKeywords.size(); ++i) masks[kTicKeywords[i][0] - 'A'] |= 1u << i;
  return masks;
}();

// The keyword of a line, in any letter case: it must be followed by a blank
// or a colon. The first letter and the separator are looked at first, as they
// rule out most keywords at once.
tTicKey MatchKeyword(std::string_view line) {
  if (line.empty()) return tkApp;
  const char first = UpperChar(line[0]);
  if (first < 'A' || first > 'Z') return tkApp;
  for (uint32_t keys = kKeysByLetter[first - 'A']; keys != 0; keys &= keys - 1) {
    const auto i = static_cast<size_t>(std::countr_zero(keys));
    std::string_view key = kTicKeywords[i];
    if (line.size() > key.size() && (line[key.size()] == ' ' || line[key.size()] == ':') &&
        StartsWithNoCase(line, key)) {
      return static_cast<tTicKey>(i);
    }
  }
  return tkApp;
}

// A line holds at most this many characters; the rest is cut off.
constexpr size_t kTicLineMax = 255;

// The lines of a TIC, as views into the text: the next line is taken off the
// front of `content`. A line ends at a CR or an LF, and CR LF or LF CR is one
// line end: TICs come with every line end that the systems writing them use,
// and a line end read as part of a line would spoil its value (a From or a Pw
// with a CR in it). An empty line between two ends is skipped by the reader.
// The line is whole: the name lines may hold a name of kTicFileMax bytes
// behind their keyword, and ReadTicLine cuts the others.
std::string_view TakeLine(std::string_view& content) {
  // Two searches that each run at memchr's speed; most TICs end their lines
  // with CR LF, so the CR is found just before the LF.
  const size_t lf = content.find('\n');
  size_t end = content.substr(0, lf).find('\r');
  if (end == std::string_view::npos) end = lf;
  if (end == std::string_view::npos) {
    const std::string_view line = content;
    content = {};
    return line;
  }
  const std::string_view line = content.substr(0, end);
  size_t next = end + 1;
  if (next < content.size() && content[next] != content[end] &&
      (content[next] == '\r' || content[next] == '\n')) {
    ++next;
  }
  content.remove_prefix(next);
  return line;
}

bool IsNameKey(tTicKey key) { return key == tkFile || key == tkLfile || key == tkFullname; }

// The value of a name line, without blanks at either end; one byte more than
// a name may hold, so that a longer one is known as such.
std::string NameValue(std::string_view line, tTicKey key) {
  std::string_view value = Trim(line.substr(kTicKeywords[key].size() + 1));
  value = value.substr(0, kTicFileMax + 1);
  return IsShortName(value) ? LowerCase(value) : std::string(value);
}

// What the name lines of a TIC give, read line by line; Lfile comes before
// Fullname, and the last line of each keyword counts.
struct tTicNames {
  std::string File, Lfile, Fullname;

  void Take(std::string_view line, tTicKey key, tLog* log = nullptr) {
    std::string& field = key == tkFile ? File : key == tkLfile ? Lfile : Fullname;
    field = NameValue(line, key);
    if (log == nullptr || !log->Wants(3)) return;
    log->Write(3, Concat({key == tkFile    ? "File \""
                          : key == tkLfile ? "Lfile \""
                                           : "Fullname \"",
                          field, "\""}));
  }
  // The name stored in the TIC and the 8.3 name of the inbound beside it.
  void Resolve(std::string& file, std::string& alias) const {
    const std::string& longName = !Lfile.empty() ? Lfile : Fullname;
    file = File;
    alias.clear();
    if (longName.empty()) return;
    if (!File.empty() && !EqualsNoCase(File, longName)) alias = File;
    file = longName;
  }
};

// A hexadecimal field; 0 when it is no number or does not fit 32 bits, so a
// damaged value is never passed on cut.
uint32_t HexValue(std::string_view text) { return HexToNum32(text).value_or(0); }

// Log lines of the reader, built only when they go anywhere: most of them
// are details that the usual log level drops.
void LogText(tLog& log, uint8_t level, std::string_view label, std::string_view text) {
  if (log.Wants(level)) log.Write(level, Concat({label, text}));
}

void LogNumber(tLog& log, uint8_t level, std::string_view label, int64_t number) {
  if (!log.Wants(level)) return;
  std::string line(label);
  AppendInt(line, number);
  log.Write(level, line);
}

void LogAddress(tLog& log, uint8_t level, std::string_view label, const tAddress& addr) {
  if (!log.Wants(level)) return;
  std::string line(label);
  AppendAddress(line, addr);
  log.Write(level, line);
}

// Some hatch tools write From and Origin as the To line, "Name, address":
// the address is then the text after the comma.
tAddress NamedAddress(std::string_view value) {
  size_t comma = value.find(',');
  return ParseAddress(comma == std::string_view::npos ? value : value.substr(comma + 1));
}

void ReadTo(std::string_view value, tTic& tic, tLog& log) {
  size_t comma = value.find(',');
  if (comma != std::string_view::npos) {
    tic.ToName = Cut(value.substr(0, comma), kTicToNameMax);
    tic.Dest = ParseAddress(value.substr(comma + 1));
    if (log.Wants(4)) log.Write(4, Concat({"To ", tic.ToName, ", ", FormatAddress(tic.Dest)}));
  } else if (value.find(':') != std::string_view::npos &&
             value.find('/') != std::string_view::npos) {
    tic.Dest = ParseAddress(value);
    LogAddress(log, 4, "To ", tic.Dest);
  } else {
    tic.ToName = Cut(value, kTicToNameMax);
    LogText(log, 4, "To ", tic.ToName);
  }
}

void ReadDestination(std::string_view value, tTic& tic, tLog& log) {
  size_t comma = value.find(',');
  if (comma != std::string_view::npos) {
    tic.Dest = ParseAddress(value.substr(0, comma));
    tic.ToName = Cut(value.substr(comma + 1), kTicToNameMax);
  } else {
    tic.Dest = tAddress();
    tic.ToName = Cut(value, kTicToNameMax);
  }
  LogAddress(log, 4, "Dest ", tic.Dest);
}

// Addresses separated by blanks; an entry without zone or net takes them
// from the entry before it, which may come from an earlier SeenBy line.
void ReadSeenBy(std::string_view value, tTic& tic, tLog& log) {
  while (!value.empty()) {
    size_t blank = value.find(' ');
    std::string_view item = value.substr(0, blank);
    value.remove_prefix(blank == std::string_view::npos ? value.size() : blank + 1);
    if (item.empty()) continue;  // a doubled blank separates nothing
    tAddress addr = ParseAddress(item);
    if (!tic.SeenBy.empty()) {
      const tAddress& prev = tic.SeenBy.back();
      if (addr.Zone == 0) addr.Zone = prev.Zone;
      if (addr.Net == 0) addr.Net = prev.Net;
    }
    if (!tic.AddSeenBy(addr)) return;
    LogAddress(log, 5, "SeenBy ", addr);
  }
}

void AddListEntry(std::vector<std::string>& list, size_t maxLines, std::string_view entry,
                  tLog& log, uint8_t level, std::string_view label) {
  if (list.size() >= maxLines) return;
  LogText(log, level, label, entry);
  list.emplace_back(entry);
}

// Replaces may name a long name too: read from the whole line, without
// blanks at either end.
void ReadReplaces(std::string_view line, tTic& tic, tLog& log) {
  const std::string_view value = Trim(line.substr(kTicKeywords[tkReplaces].size() + 1));
  tic.Replaces = LowerCase(value.substr(0, kTicReplacesMax));
  LogText(log, 3, "Replaces ", tic.Replaces);
}

void ReadTicLine(std::string_view line, tTic& tic, tTicNames& names, tLog& log) {
  const tTicKey key = MatchKeyword(line);
  if (IsNameKey(key)) {
    names.Take(line, key, &log);
    return;
  }
  if (key == tkReplaces) {
    ReadReplaces(line, tic, log);
    return;
  }
  line = line.substr(0, kTicLineMax);
  if (key == tkSha256) {
    // Checked by the toss, and passed on whole with the other lines this
    // system does not write itself.
    tic.Sha256 = Trim(line.substr(kTicKeywords[key].size() + 1));
    LogText(log, 3, "Sha256 ", tic.Sha256);
    if (tic.App.size() < kTicAppLines) tic.App.emplace_back(line.substr(0, kTicAppMax));
    return;
  }
  if (key == tkApp) {
    AddListEntry(tic.App, kTicAppLines, line.substr(0, kTicAppMax), log, 4, "App ");
    return;
  }
  const std::string_view value = line.substr(kTicKeywords[key].size() + 1);
  const std::string_view trimmed = TrimLeft(value);
  // Case conversion and cutting commute, so only the kept part is converted.
  switch (key) {
    case tkArea:
      tic.Area = UpperCase(trimmed.substr(0, kTicAreaMax));
      LogText(log, 3, "Area ", tic.Area);
      break;
    case tkAreaDesc:
      tic.AreaDesc = Cut(trimmed, kTicAreaDescMax);
      LogText(log, 5, "AreaDesc ", tic.AreaDesc);
      break;
    case tkRelease:
      tic.Release = static_cast<int32_t>(HexValue(trimmed));
      LogNumber(log, 3, "Release ", tic.Release);
      break;
    case tkSize:
      // Files of 2 GiB and more are common: the size is read in 64 bits.
      tic.Size = NumOrZero(trimmed);
      LogNumber(log, 5, "Size ", tic.Size);
      break;
    case tkDate:
      tic.Date = static_cast<int32_t>(HexValue(trimmed));
      LogNumber(log, 5, "Date ", tic.Date);
      break;
    case tkCreated:
      tic.Created = Cut(trimmed, kTicCreatedMax);
      LogText(log, 5, "Created ", tic.Created);
      break;
    case tkCrc:
      tic.Crc = HexValue(trimmed);
      if (log.Wants(3)) log.Write(3, Concat({"CRC ", HexLong(tic.Crc)}));
      break;
    case tkOrigin:
      tic.Origin = NamedAddress(value);
      LogAddress(log, 4, "Origin ", tic.Origin);
      break;
    case tkFrom:
      tic.From = NamedAddress(value);
      LogAddress(log, 3, "From ", tic.From);
      break;
    case tkTo:
      ReadTo(value, tic, log);
      break;
    case tkToName:
      tic.ToName = Cut(value, kTicToNameMax);
      LogText(log, 4, "ToName ", tic.ToName);
      break;
    case tkDest:
      tic.Dest = ParseAddress(value);
      LogAddress(log, 4, "Dest ", tic.Dest);
      break;
    case tkDestination:
      ReadDestination(value, tic, log);
      break;
    case tkDesc:
      tic.Desc = Cut(trimmed, kTicDescMax);
      LogText(log, 3, "Desc ", tic.Desc);
      break;
    case tkLDesc:
      AddListEntry(tic.LDesc, kTicLDescLines, trimmed.substr(0, kTicLDescMax), log, 3, "LDesc ");
      break;
    case tkError:
      LogText(log, 3, "Previous error ", value);
      break;
    case tkSeenBy:
      ReadSeenBy(trimmed, tic, log);
      break;
    case tkPath:
      AddListEntry(tic.Path, kTicPathLines, trimmed.substr(0, kTicPathMax), log, 4, "Path ");
      break;
    case tkPw:
      tic.Pw = UpperCase(trimmed.substr(0, kTicPwMax));
      break;
    // Read before the switch, from the whole line.
    case tkReplaces:
    case tkFile:
    case tkLfile:
    case tkFullname:
    case tkSha256:
    case tkApp:
      break;
  }
}

// The From line names the first non-empty address of these.
const tAddress* FromAddress(const tUser& link, const tFileArea& area, const tTic& tic) {
  if (!link.OwnAddr.Empty()) return &link.OwnAddr;
  if (!area.Addr.Empty()) return &area.Addr;
  if (!tic.Dest.Empty()) return &tic.Dest;
  return nullptr;
}

void AddLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

void AddLine(std::string& out, std::string_view keyword, std::string_view value) {
  out += keyword;
  AddLine(out, value);
}

void AddAddressLine(std::string& out, std::string_view keyword, const tAddress& addr) {
  out += keyword;
  AppendAddress(out, addr);
  out += "\r\n";
}

void AddHexLine(std::string& out, std::string_view keyword, uint32_t number) {
  AddLine(out, keyword, HexLong(number));
}

// The whole text of the link's TIC.
std::string TicText(const tUser& link, const tTic& tic, const tFileArea& area) {
  std::string out;
  out.reserve(1024);
  AddLine(out, "Area ", tic.Area);
  if (!tic.AreaDesc.empty()) AddLine(out, "AreaDesc ", tic.AreaDesc);
  if (!tic.Origin.Empty()) AddAddressLine(out, "Origin ", tic.Origin);
  if (const tAddress* from = FromAddress(link, area, tic)) AddAddressLine(out, "From ", *from);
  out += "To ";  // "To {name}, {address}"
  out += link.Name;
  AddAddressLine(out, ", ", link.Addr);
  AddLine(out, "File ", tic.File);
  // A long name goes in File, where the links that know long names look
  // first, and again in Lfile, the line that others read it from.
  if (!IsShortName(tic.File)) AddLine(out, "Lfile ", tic.File);
  if (!tic.Desc.empty()) AddLine(out, "Desc ", tic.Desc);
  for (const std::string& line : tic.LDesc) AddLine(out, "LDesc ", line);
  if (tic.Crc != 0) AddHexLine(out, "CRC ", tic.Crc);
  if (tic.OwnSha256) AddLine(out, "Sha256 ", Sha256Hex(*tic.OwnSha256));
  out += "Created by ";
  AddLine(out, kProductName, kVersion);
  for (const std::string& line : tic.Path) AddLine(out, "Path ", line);
  for (const tAddress& addr : tic.SeenBy) AddAddressLine(out, "SeenBy ", addr);
  if (!link.Pwd.empty()) AddLine(out, "PW ", link.Pwd);
  if (tic.Release > 0) AddHexLine(out, "ReleaseTime ", static_cast<uint32_t>(tic.Release));
  if (!tic.Replaces.empty()) AddLine(out, "Replaces ", tic.Replaces);
  if (tic.Size > 0) AddLine(out, "Size ", IntToStr(tic.Size));
  if (tic.Date > 0) AddHexLine(out, "Date ", static_cast<uint32_t>(tic.Date));
  for (const std::string& line : tic.App) {
    if (!tic.OwnSha256 || MatchKeyword(line) != tkSha256) AddLine(out, line);
  }
  return out;
}

}  // namespace

std::string RandomTicName(tPlatform& platform, std::string_view dir) {
  const auto high = static_cast<uint16_t>(platform.Random(kTicNameRandomRange));
  const auto low = static_cast<uint16_t>(platform.Random(kTicNameRandomRange));
  std::string name = "kv";
  name += HexWord(high);
  name += HexWord(low).substr(0, 2);
  name += ".tic";
  return JoinPath(dir, name);
}

namespace {

// Creates a TIC of a new name; never opens an existing file. 0 or the code of
// the failed creation, with `path` naming the last candidate.
int16_t CreateTicFile(tPlatform& platform, std::string_view ticOut, std::string& path,
                      std::unique_ptr<tFile>& file,
                      const std::function<void(const std::string&)>& beforeCreate) {
  int16_t rc = kErrFileExists;
  // A name chosen (and journaled) beforehand is tried first.
  if (!path.empty()) {
    rc = platform.Open(path, omCreateNew, file);
    if (rc != kErrFileExists) return rc;
  }
  for (size_t i = 0; i < kTicNameTries; ++i) {
    path = RandomTicName(platform, ticOut);
    if (beforeCreate) beforeCreate(path);
    // Creating only when the name is new, in any letter case, is the test
    // and the claim in one step.
    rc = platform.Open(path, omCreateNew, file);
    if (rc != kErrFileExists) return rc;
  }
  return rc;
}

void CloseTic(tFile& file, tLog& log, const std::string& path) {
  if (file.Close() != kErrOk) log.Write(1, "Couldn't close \"" + path + "\"!");
}

}  // namespace

bool tTic::AddPath(std::string entry) {
  if (Path.size() >= kTicPathLines) return false;
  if (entry.size() > kTicPathMax) entry.resize(kTicPathMax);
  Path.push_back(std::move(entry));
  return true;
}

bool tTic::AddSeenBy(const tAddress& addr) {
  if (SeenBy.size() >= kTicSeenByMax) return false;
  SeenBy.push_back(addr);
  return true;
}

bool tTic::AddPathDropping(std::string entry, size_t& received, std::string& dropped) {
  dropped.clear();
  if (Path.size() >= kTicPathLines && received > 0) {
    dropped = std::move(Path.front());
    Path.erase(Path.begin());
    --received;
  }
  return AddPath(std::move(entry));
}

bool tTic::AddSeenByDropping(const tAddress& addr, size_t& received,
                             std::optional<tAddress>& dropped) {
  dropped.reset();
  if (SeenBy.size() >= kTicSeenByMax && received > 0) {
    dropped = SeenBy.front();
    SeenBy.erase(SeenBy.begin());
    --received;
  }
  return AddSeenBy(addr);
}

int16_t ReadTicText(tPlatform& platform, std::string_view path, std::string& content,
                    uint64_t& size) {
  return ReadWholeFile(platform, path, content, kTicBytesMax, size);
}

void ReadTic(std::string_view content, tTic& tic, tLog& log, std::string_view ticPath) {
  // The content is in memory already, so no line can fail to be read and
  // the path has nothing to report.
  (void)ticPath;
  // Room for the seen-bys of a TIC from a hub and a few links at once.
  tic.SeenBy.reserve(8);
  tTicNames names;
  while (!content.empty()) {
    const std::string_view line = TakeLine(content);
    if (!line.empty()) ReadTicLine(line, tic, names, log);
  }
  names.Resolve(tic.File, tic.InboundAlias);
}

namespace {

tTicNames ReadNames(std::string_view content) {
  tTicNames names;
  while (!content.empty()) {
    const std::string_view line = TakeLine(content);
    if (line.empty()) continue;
    const tTicKey key = MatchKeyword(line);
    if (IsNameKey(key)) names.Take(line, key);
  }
  return names;
}

}  // namespace

std::string ReadTicFileName(std::string_view content) {
  std::string file, alias;
  ReadNames(content).Resolve(file, alias);
  return file;
}

std::vector<std::string> ReadTicInboundNames(std::string_view content) {
  std::string file, alias;
  ReadNames(content).Resolve(file, alias);
  std::vector<std::string> names;
  if (!file.empty()) names.push_back(std::move(file));
  if (!alias.empty()) names.push_back(std::move(alias));
  return names;
}

namespace {

// One write: a TIC that could not be written whole would only be refused by
// the link, so it is removed and the link gets nothing.
bool FillTic(tPlatform& platform, tLog& log, tFile& file, const std::string& ticPath,
             const tUser& link, const tTic& tic, const tFileArea& area) {
  if (file.Write(TicText(link, tic, area)) != kErrOk) {
    log.Write(1, "Error writing \"" + ticPath + "\"!");
    CloseTic(file, log, ticPath);
    (void)platform.Remove(ticPath);
    return false;
  }
  CloseTic(file, log, ticPath);
  return true;
}

}  // namespace

bool WriteTic(tPlatform& platform, tLog& log, const tConfig& config, const tUser& link,
              const tTic& tic, const tFileArea& area, std::string& ticPath,
              const std::function<void(const std::string&)>& beforeCreate) {
  std::unique_ptr<tFile> file;
  const int16_t rc = CreateTicFile(platform, config.TicOut, ticPath, file, beforeCreate);
  if (log.Wants(4)) log.Write(4, "creating TIC: " + ticPath);
  if (rc != kErrOk || !file) {
    log.Write(1, "Couldn't create \"" + ticPath + "\"!");
    return false;
  }
  return FillTic(platform, log, *file, ticPath, link, tic, area);
}

bool RewriteTic(tPlatform& platform, tLog& log, const tUser& link, const tTic& tic,
                const tFileArea& area, const std::string& ticPath) {
  std::unique_ptr<tFile> file;
  if (log.Wants(4)) log.Write(4, "rewriting TIC: " + ticPath);
  if (platform.Open(ticPath, omCreate, file) != kErrOk || !file) {
    log.Write(1, "Couldn't create \"" + ticPath + "\"!");
    return false;
  }
  return FillTic(platform, log, *file, ticPath, link, tic, area);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > kTicFileMax || name == "." || name == "..") return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

bool IsInboundName(std::string_view name) {
  return IsPlainFileName(name) && name.find_first_of("*?\"") == std::string_view::npos;
}

bool IsShortName(std::string_view name) {
  if (name.empty()) return true;
  if (name.find(' ') != std::string_view::npos) return false;
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  return dot >= 1 && dot <= 8 && name.size() - dot - 1 <= 3 &&
         name.find('.', dot + 1) == std::string_view::npos;
}

}  // namespace kv
