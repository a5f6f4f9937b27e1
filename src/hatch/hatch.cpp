#include "hatch/hatch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "tic/auto_create.h"
#include "tic/file_id.h"
#include "tic/tic_file.h"
#include "util/charset.h"
#include "util/crc32.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kTextMax = 255;
constexpr size_t kDescMax = 65535;
constexpr uint32_t kTicNameTries = 65535;


bool IsOwnAddress(const tConfig& config, const tAddress& addr) {
  for (const tAddress& own : config.Addresses) {
    if (AddressMatches(addr, own)) return true;
  }
  return false;
}

// A hatch from one of our addresses to another, or to nobody in particular
// (a TIC without To is for whoever tosses it), travels with LOCALPWD, which
// the toss expects of TICs from us.
bool FromUsToUs(const tRun& run) {
  const tRunOptions& options = run.Options;
  return IsOwnAddress(*run.Config, options.HatchFrom) &&
         (options.HatchTo.Empty() || IsOwnAddress(*run.Config, options.HatchTo));
}

// Yes in English and German, as well as the usual switch words.
bool IsYes(std::string_view answer) {
  const std::string upper = UpperCase(answer);
  if (upper == "TRUE" || upper == "ON" || upper == "1") return true;
  return !upper.empty() && (upper[0] == 'Y' || upper[0] == 'J');
}

std::string Ask(tPlatform& platform, std::string_view question) {
  platform.ConsoleWrite(question);
  return platform.ConsoleReadLine();
}

tAddress AskAddress(tPlatform& platform, std::string_view question) {
  const std::string answer = Ask(platform, question);
  return answer.empty() ? tAddress() : ParseAddress(answer);
}

// A TIC the toss can take: without From it would come from nobody, which
// the toss rejects, so it comes from us, from the address we use in the area;
// our address is where the file began unless the sysop says otherwise.
void FillAddresses(tRun& run, const tFileArea& area) {
  tRunOptions& options = run.Options;
  const tAddress own = OwnAddressIn(*run.Config, area);
  if (options.HatchFrom.Empty()) options.HatchFrom = own;
  if (options.HatchOrigin.Empty()) options.HatchOrigin = own;
}

// The questions stop after an area that does not exist: the hatch is refused.
void AskParameters(tRun& run) {
  tPlatform& platform = run.Platform;
  tRunOptions& options = run.Options;
  options.HatchFile = Cut(Ask(platform, "File: "), kTextMax);
  options.HatchArea = Cut(Ask(platform, "Area: "), kTextMax);
  const tFileArea* area = FindHatchArea(*run.Config, options.HatchArea);
  if (!options.HatchArea.empty() && area == nullptr) return;
  options.HatchFrom = AskAddress(platform, "From: ");
  options.HatchTo = AskAddress(platform, "To: ");
  options.HatchOrigin = AskAddress(platform, "Origin: ");
  options.HatchReplace = Cut(Ask(platform, "Replaces: "), kTextMax);
  options.HatchDesc = Cut(Ask(platform, "Desc: "), kDescMax);
  options.HatchMove = IsYes(Ask(platform, "Delete files after hatching? "));
  if (area != nullptr) FillAddresses(run, *area);
  if (FromUsToUs(run)) {
    options.HatchPassword = run.Config->LocalPwd;
  } else {
    options.HatchPassword = Cut(Ask(platform, "Password: "), kTextMax);
  }
}

// Directory texts compared as the sysop means them: letter case, separator
// style and a trailing separator make no difference.
bool SameDirText(std::string_view dirPart, std::string_view inbound) {
  auto normal = [](std::string_view dir) {
    std::string text = UpperCase(ReplaceChar(dir, '/', '\\'));
    if (!text.empty() && text.back() != '\\' && text.back() != ':') text += '\\';
    return text;
  };
  return !dirPart.empty() && normal(dirPart) == normal(inbound);
}

// The size of an existing file, or nullopt with the code in `rc`.
std::optional<uint64_t> SizeOf(tPlatform& platform, std::string_view path, int16_t& rc) {
  std::unique_ptr<tFile> file;
  rc = platform.Open(path, omRead, file);
  if (rc != kErrOk) return std::nullopt;
  uint64_t size = 0;
  rc = file->Size(size);
  (void)file->Close();
  if (rc != kErrOk) return std::nullopt;
  return size;
}

// With Move=No a file of the same name already in the inbound is hatched
// when its size agrees; it is then most likely the same file. False when the
// hatch stops.
bool SameSizeInInbound(tRun& run, const std::string& target, std::string_view name) {
  int16_t rc = kErrOk;
  std::optional<uint64_t> sourceSize = SizeOf(run.Platform, run.Options.HatchFile, rc);
  if (!sourceSize) {
    run.Log.Write(1, "Couldn't determine size of " + Quoted(run.Options.HatchFile) + "!");
    return false;
  }
  std::optional<uint64_t> targetSize = SizeOf(run.Platform, target, rc);
  if (!targetSize) {
    run.Log.Write(1, "Couldn't determine size of " + Quoted(target) + "!");
    return false;
  }
  if (*sourceSize != *targetSize) {
    run.Log.Write(1, "Another file named " + Quoted(name) + " already in InBound");
    return false;
  }
  return true;
}

// Moves or copies the file into the inbound as `target`; false when the
// hatch stops. A copy (also a move across file systems) gives the file's CRC
// in `crc`, taken as it copies, so the file is read only once.
bool BringIntoInbound(tRun& run, const std::string& target, std::string_view name,
                      std::optional<uint32_t>& crc) {
  const tRunOptions& options = run.Options;
  tPlatform& platform = run.Platform;
  const std::string moveFailed =
      "Couldn't move file " + Quoted(options.HatchFile) + " to " + Quoted(target);
  const std::string copyFailed = "Couldn't copy file " + Quoted(options.HatchFile) + " to inbound";
  // A path that ends in a directory, or in "..", names no file to hatch.
  if (!IsPlainFileName(name)) {
    run.Log.Write(1, options.HatchMove ? moveFailed : copyFailed);
    return false;
  }
  if (SameDirText(DirPart(options.HatchFile), run.Config->Inbound)) return true;
  if (options.HatchMove) {
    if (MoveFileCode(platform, options.HatchFile, target, mvKeepTarget, &crc) == kErrOk) {
      return true;
    }
    run.Log.Write(1, moveFailed);
    // A file of that name already in the inbound is hatched instead.
    return FileExists(platform, target);
  }
  if (FileExists(platform, target)) return SameSizeInInbound(run, target, name);
  if (CopyToCode(platform, options.HatchFile, target, omCreate, &crc) != kErrOk) {
    run.Log.Write(1, copyFailed);
    return false;
  }
  return true;
}

// A TIC name in the inbound that no file has; nullopt when none was found.
std::optional<std::string> FreeTicName(tPlatform& platform, std::string_view inbound) {
  for (uint32_t i = 0; i < kTicNameTries; ++i) {
    std::string path = RandomTicName(platform, inbound);
    if (!platform.Stat(path)) return path;
  }
  return std::nullopt;
}

void AddLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

// One Desc line for a single line; for several, Desc with the first line and
// every line again as LDesc (the toss drops the repeated first line).
void AddDescLines(std::string& out, std::string_view desc) {
  constexpr std::string_view kPair = "\r\n";
  size_t pair = desc.find(kPair);
  if (pair == std::string_view::npos) {
    AddLine(out, "Desc " + Cut(desc, kTextMax));
    return;
  }
  AddLine(out, "Desc " + Cut(desc.substr(0, pair), kTextMax));
  while (pair != std::string_view::npos) {
    AddLine(out, "LDesc " + Cut(desc.substr(0, pair), kTextMax));
    desc.remove_prefix(pair + kPair.size());
    pair = desc.find(kPair);
  }
  if (!desc.empty()) AddLine(out, "LDesc " + Cut(desc, kTextMax));
}

// Whether the hatched TIC says that its description is UTF-8: with
// DESCCHARSET=UTF-8 a description that is UTF-8 beyond ASCII (as NFH reads
// it back from such a files.bbs) is sent as it is, and labelled, rather than
// recoded to a DOS code page that may lack its characters.
bool LabelUtf8(const tConfig& config, std::string_view desc) {
  return config.DescUtf8 && !IsAscii(desc) && IsValidUtf8(desc);
}

std::string TicText(const tRunOptions& options, std::string_view name, uint64_t size, uint32_t crc,
                    bool utf8) {
  std::string out;
  AddLine(out, "File " + std::string(name));
  AddLine(out, "Area " + options.HatchArea);
  if (!options.HatchFrom.Empty()) AddLine(out, "From " + FormatAddress(options.HatchFrom));
  if (!options.HatchTo.Empty()) AddLine(out, "To " + FormatAddress(options.HatchTo));
  if (!options.HatchOrigin.Empty()) AddLine(out, "Origin " + FormatAddress(options.HatchOrigin));
  if (!options.HatchDesc.empty()) AddDescLines(out, options.HatchDesc);
  if (utf8) AddLine(out, "Charset " + std::string(CharsetLineValue(csUtf8)));
  if (!options.HatchReplace.empty()) AddLine(out, "Replaces " + options.HatchReplace);
  if (size != 0) AddLine(out, "Size " + std::to_string(size));
  AddLine(out, "CRC " + HexLong(crc));
  if (!options.HatchPassword.empty()) AddLine(out, "PW " + options.HatchPassword);
  AddLine(out, "Created by " + std::string(kProductName) + std::string(kVersion));
  return out;
}

// Writes the TIC for the file `target` now lying in the inbound, whose CRC
// is `crc`; false when there is none.
bool WriteHatchTic(tRun& run, const std::string& target, std::string_view name, uint32_t crc) {
  tPlatform& platform = run.Platform;
  std::optional<std::string> ticPath = FreeTicName(platform, run.Config->Inbound);
  if (!ticPath) {
    run.Log.Write(1, "Couldn't find unused filename for TIC!");
    return false;
  }
  int16_t rc = kErrOk;
  std::optional<uint64_t> size = SizeOf(platform, target, rc);
  if (!size) {
    size = 0;
    run.Log.Write(1, "Couldn't determine filesize: Error #" + IntToStr(rc) + "!");
  }
  std::unique_ptr<tFile> tic;
  // Created only when still new: never overwrite a TIC that appeared meanwhile.
  if (platform.Open(*ticPath, omCreateNew, tic) != kErrOk) {
    run.Log.Write(1, "Couldn't create " + Quoted(*ticPath));
    return false;
  }
  bool written = tic->Write(TicText(run.Options, name, *size, crc,
                                    LabelUtf8(*run.Config, run.Options.HatchDesc))) == kErrOk;
  if (!written) run.Log.Write(1, "Error writing " + Quoted(*ticPath) + "!");
  if (tic->Close() != kErrOk) {
    run.Log.Write(1, "Couldn't close " + Quoted(*ticPath));
    written = false;
  }
  // A TIC cut short would be tossed with lines missing (password, CRC) and
  // land in BAD; without it the hatch can simply be run again.
  if (!written) {
    (void)platform.Remove(*ticPath);
  } else {
    run.Log.Write(2, "Hatched " + Quoted(target) + " into " + run.Options.HatchArea + " with " +
                         Quoted(*ticPath) + ", for the next toss");
  }
  return written;
}

// The toss would refuse a TIC for an area it does not have; better to say
// so now than to find the file in BAD after the next toss.
void RefuseUnknownArea(tRun& run) {
  const std::string& tag = run.Options.HatchArea;
  run.Log.Write(1, "Unknown area " + Quoted(tag) + ": nothing hatched");
  const std::string why = IsAutoCreateTemplate(tag)
                              ? Quoted(tag) + " is the template for areas created on arrival, "
                                              "not an area"
                              : "the tag is taken as given (letter case aside)";
  run.Log.Write(1, "  hint: " + why + "; the configured areas are the AREA lines of [FILEAREAS] " +
                       "in " + run.Options.ConfigFile);
}

}  // namespace

const tFileArea* FindHatchArea(const tConfig& config, std::string_view tag) {
  if (IsAutoCreateTemplate(tag)) return nullptr;
  // The toss reads no more of the tag than this.
  const std::string_view read = tag.substr(0, std::min(tag.size(), kTicAreaMax));
  for (const tFileArea& area : config.FileAreas) {
    if (EqualsNoCase(area.Area, read)) return &area;
  }
  return nullptr;
}

int Hatch(tRun& run) {
  run.Log.Write(3, "Hatch");
  tRunOptions& options = run.Options;
  if (options.HatchFile.empty()) AskParameters(run);
  if (options.HatchArea.empty()) {
    run.Platform.ConsoleWrite("No Area specified\n");
    return kExitNotHatched;
  }
  const tFileArea* area = FindHatchArea(*run.Config, options.HatchArea);
  if (area == nullptr) {
    RefuseUnknownArea(run);
    return kExitNotHatched;
  }
  FillAddresses(run, *area);
  if (FromUsToUs(run)) options.HatchPassword = run.Config->LocalPwd;

  // The sysop may name the file by a path; the TIC carries its name only.
  const std::string name(NamePart(options.HatchFile));
  const std::string target = JoinPath(run.Config->Inbound, name);
  // Every way out without a TIC ends with its own code, so that an event
  // script can tell that nothing was hatched.
  std::optional<uint32_t> copiedCrc;
  if (!BringIntoInbound(run, target, name, copiedCrc)) return kExitNotHatched;
  // A TIC goes only with the CRC of the whole file: one that cannot be read
  // to its end would be refused by every link.
  uint32_t crc = copiedCrc.value_or(0);
  if (const int16_t rc = copiedCrc ? kErrOk : FileCrc32(run.Platform, target, crc);
      rc != kErrOk) {
    run.Log.Write(1, "Couldn't read " + Quoted(target) + " for its CRC: " + ErrorWithText(rc) +
                         "; nothing hatched");
    return kExitNotHatched;
  }
  if (options.HatchDesc.empty()) {
    options.HatchDesc = FileIdDizText(run.Platform, run.Log, *run.Config, target);
  }
  return WriteHatchTic(run, target, name, crc) ? kExitOk : kExitNotHatched;
}

}  // namespace kv
