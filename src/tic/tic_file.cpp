#include "tic/tic_file.h"

#include <array>
#include <memory>

#include "platform/dos_path.h"
#include "context/run_options.h"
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
  tkApp,  // no keyword matched
};

// Order matters only where a keyword starts another one; the separator rule
// keeps AREA off AREADESC lines anyway.
constexpr std::array<std::string_view, tkApp> kTicKeywords = {
    "AREA",        "AREADESC", "RELEASE", "REPLACES", "FILE",   "SIZE",   "DATE",
    "CREATED",     "CRC",      "ORIGIN",  "FROM",     "TO",     "TONAME", "DEST",
    "DESTINATION", "DESC",     "LDESC",   "ERROR",    "SEENBY", "PATH",   "PW",
};

// The keyword of a line: it must be followed by a blank or a colon.
tTicKey MatchKeyword(std::string_view line) {
  const std::string upper = UpperCase(line);
  for (size_t i = 0; i < kTicKeywords.size(); ++i) {
    std::string_view key = kTicKeywords[i];
    if (upper.size() > key.size() && upper.compare(0, key.size(), key) == 0 &&
        (upper[key.size()] == ' ' || upper[key.size()] == ':')) {
      return static_cast<tTicKey>(i);
    }
  }
  return tkApp;
}

// A hexadecimal field, read as if "$" stood in front of it; 0 when it is no
// number or does not fit 32 bits, so a damaged value is never passed on cut.
uint32_t HexValue(std::string_view text) {
  return static_cast<uint32_t>(Num32OrZero("$" + std::string(text)));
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
    log.Write(4, "To " + tic.ToName + ", " + FormatAddress(tic.Dest));
  } else if (value.find(':') != std::string_view::npos &&
             value.find('/') != std::string_view::npos) {
    tic.Dest = ParseAddress(value);
    log.Write(4, "To " + FormatAddress(tic.Dest));
  } else {
    tic.ToName = Cut(value, kTicToNameMax);
    log.Write(4, "To " + tic.ToName);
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
  log.Write(4, "Dest " + FormatAddress(tic.Dest));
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
    log.Write(5, "SeenBy " + FormatAddress(addr));
  }
}

void AddListEntry(std::vector<std::string>& list, size_t maxLines, std::string entry, tLog& log,
                  uint8_t level, std::string_view label) {
  if (list.size() >= maxLines) return;
  log.Write(level, std::string(label) + entry);
  list.push_back(std::move(entry));
}

void ReadTicLine(std::string_view line, tTic& tic, tLog& log) {
  const tTicKey key = MatchKeyword(line);
  if (key == tkApp) {
    AddListEntry(tic.App, kTicAppLines, Cut(line, kTicAppMax), log, 4, "App ");
    return;
  }
  const std::string_view value = line.substr(kTicKeywords[key].size() + 1);
  const std::string_view trimmed = TrimLeft(value);
  switch (key) {
    case tkArea:
      tic.Area = Cut(UpperCase(trimmed), kTicAreaMax);
      log.Write(3, "Area " + tic.Area);
      break;
    case tkAreaDesc:
      tic.AreaDesc = Cut(trimmed, kTicAreaDescMax);
      log.Write(5, "AreaDesc " + tic.AreaDesc);
      break;
    case tkRelease:
      tic.Release = static_cast<int32_t>(HexValue(trimmed));
      log.Write(3, "Release " + IntToStr(tic.Release));
      break;
    case tkReplaces:
      tic.Replaces = Cut(LowerCase(trimmed), kTicReplacesMax);
      log.Write(3, "Replaces " + tic.Replaces);
      break;
    case tkFile:
      tic.File = Cut(LowerCase(trimmed), kTicFileMax);
      log.Write(3, "File \"" + tic.File + "\"");
      break;
    case tkSize:
      tic.Size = Num32OrZero(trimmed);
      log.Write(5, "Size " + IntToStr(tic.Size));
      break;
    case tkDate:
      tic.Date = static_cast<int32_t>(HexValue(trimmed));
      log.Write(5, "Date " + IntToStr(tic.Date));
      break;
    case tkCreated:
      tic.Created = Cut(trimmed, kTicCreatedMax);
      log.Write(5, "Created " + tic.Created);
      break;
    case tkCrc:
      tic.Crc = HexValue(trimmed);
      log.Write(3, "CRC " + HexLong(tic.Crc));
      break;
    case tkOrigin:
      tic.Origin = NamedAddress(value);
      log.Write(4, "Origin " + FormatAddress(tic.Origin));
      break;
    case tkFrom:
      tic.From = NamedAddress(value);
      log.Write(3, "From " + FormatAddress(tic.From));
      break;
    case tkTo:
      ReadTo(value, tic, log);
      break;
    case tkToName:
      tic.ToName = Cut(value, kTicToNameMax);
      log.Write(4, "ToName " + tic.ToName);
      break;
    case tkDest:
      tic.Dest = ParseAddress(value);
      log.Write(4, "Dest " + FormatAddress(tic.Dest));
      break;
    case tkDestination:
      ReadDestination(value, tic, log);
      break;
    case tkDesc:
      tic.Desc = Cut(trimmed, kTicDescMax);
      log.Write(3, "Desc " + tic.Desc);
      break;
    case tkLDesc:
      AddListEntry(tic.LDesc, kTicLDescLines, Cut(trimmed, kTicLDescMax), log, 3, "LDesc ");
      break;
    case tkError:
      log.Write(3, "Previous error " + std::string(value));
      break;
    case tkSeenBy:
      ReadSeenBy(trimmed, tic, log);
      break;
    case tkPath:
      AddListEntry(tic.Path, kTicPathLines, Cut(trimmed, kTicPathMax), log, 4, "Path ");
      break;
    case tkPw:
      tic.Pw = Cut(UpperCase(trimmed), kTicPwMax);
      break;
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

// Every line after the first "Area" line.
std::string TicBody(const tUser& link, const tTic& tic, const tFileArea& area) {
  std::string out;
  out.reserve(1024);
  if (!tic.AreaDesc.empty()) AddLine(out, "AreaDesc " + tic.AreaDesc);
  if (!tic.Origin.Empty()) AddLine(out, "Origin " + FormatAddress(tic.Origin));
  if (const tAddress* from = FromAddress(link, area, tic)) {
    AddLine(out, "From " + FormatAddress(*from));
  }
  AddLine(out, "To " + link.Name + ", " + FormatAddress(link.Addr));
  AddLine(out, "File " + tic.File);
  if (!tic.Desc.empty()) AddLine(out, "Desc " + tic.Desc);
  for (const std::string& line : tic.LDesc) AddLine(out, "LDesc " + line);
  if (tic.Crc != 0) AddLine(out, "CRC " + HexLong(tic.Crc));
  AddLine(out, "Created by " + std::string(kProductName) + std::string(kVersion));
  for (const std::string& line : tic.Path) AddLine(out, "Path " + line);
  for (const tAddress& addr : tic.SeenBy) AddLine(out, "SeenBy " + FormatAddress(addr));
  if (!link.Pwd.empty()) AddLine(out, "PW " + link.Pwd);
  if (tic.Release > 0) AddLine(out, "ReleaseTime " + HexLong(static_cast<uint32_t>(tic.Release)));
  if (!tic.Replaces.empty()) AddLine(out, "Replaces " + tic.Replaces);
  if (tic.Size > 0) AddLine(out, "Size " + IntToStr(tic.Size));
  if (tic.Date > 0) AddLine(out, "Date " + HexLong(static_cast<uint32_t>(tic.Date)));
  for (const std::string& line : tic.App) AddLine(out, line);
  return out;
}

}  // namespace

std::string RandomTicName(tPlatform& platform, std::string_view dir) {
  const auto high = static_cast<uint16_t>(platform.Random(kTicNameRandomRange));
  const auto low = static_cast<uint16_t>(platform.Random(kTicNameRandomRange));
  const std::string digits = HexWord(high) + HexWord(low);
  return JoinPath(dir, "kv" + digits.substr(0, 6) + ".tic");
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

bool tTic::AddPath(std::string_view entry) {
  if (Path.size() >= kTicPathLines) return false;
  Path.push_back(Cut(entry, kTicPathMax));
  return true;
}

bool tTic::AddSeenBy(const tAddress& addr) {
  if (SeenBy.size() >= kTicSeenByMax) return false;
  SeenBy.push_back(addr);
  return true;
}

void ReadTic(std::string_view content, tTic& tic, tLog& log, std::string_view ticPath) {
  // The content is in memory already, so no line can fail to be read and
  // the path has nothing to report.
  (void)ticPath;
  for (const std::string& line : SplitTextLines(content)) {
    if (!line.empty()) ReadTicLine(line, tic, log);
  }
}

std::string ReadTicFileName(std::string_view content) {
  std::string file;
  for (const std::string& line : SplitTextLines(content)) {
    // As in ReadTic, the last File line gives the name.
    if (line.empty() || MatchKeyword(line) != tkFile) continue;
    std::string_view value = std::string_view(line).substr(kTicKeywords[tkFile].size() + 1);
    file = Cut(LowerCase(TrimLeft(value)), kTicFileMax);
  }
  return file;
}

namespace {

// One write: a TIC that could not be written whole would only be refused by
// the link, so it is removed and the link gets nothing.
bool FillTic(tPlatform& platform, tLog& log, tFile& file, const std::string& ticPath,
             const tUser& link, const tTic& tic, const tFileArea& area) {
  if (file.Write("Area " + tic.Area + "\r\n" + TicBody(link, tic, area)) != kErrOk) {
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
  log.Write(4, "creating TIC: " + ticPath);
  if (rc != kErrOk || !file) {
    log.Write(1, "Couldn't create \"" + ticPath + "\"!");
    return false;
  }
  return FillTic(platform, log, *file, ticPath, link, tic, area);
}

bool RewriteTic(tPlatform& platform, tLog& log, const tUser& link, const tTic& tic,
                const tFileArea& area, const std::string& ticPath) {
  std::unique_ptr<tFile> file;
  log.Write(4, "rewriting TIC: " + ticPath);
  if (platform.Open(ticPath, omCreate, file) != kErrOk || !file) {
    log.Write(1, "Couldn't create \"" + ticPath + "\"!");
    return false;
  }
  return FillTic(platform, log, *file, ticPath, link, tic, area);
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

}  // namespace kv
