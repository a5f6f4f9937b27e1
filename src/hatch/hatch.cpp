#include "hatch/hatch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hatch/hatch_journal.h"
#include "platform/dos_path.h"
#include "tic/auto_create.h"
#include "tic/file_id.h"
#include "tic/tic_file.h"
#include "util/charset.h"
#include "util/crc32.h"
#include "util/files.h"
#include "util/sha256.h"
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

std::string MoveFailedLine(const tRun& run, const std::string& target) {
  return "Couldn't move file " + Quoted(run.Options.HatchFile) + " to " + Quoted(target);
}

std::string CopyFailedLine(const tRun& run) {
  return "Couldn't copy file " + Quoted(run.Options.HatchFile) + " to inbound";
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

// How the file comes into the inbound as `target`.
enum tBringIn : uint8_t {
  biRefused,  // not at all: the hatch stops (logged)
  biThere,    // it is there already
  biMove,
  biCopy
};

tBringIn PlanBringIn(tRun& run, const std::string& target, std::string_view name) {
  const tRunOptions& options = run.Options;
  tPlatform& platform = run.Platform;
  // A path that ends in a directory, or in "..", names no file to hatch.
  if (!IsPlainFileName(name)) {
    run.Log.Write(1, options.HatchMove ? MoveFailedLine(run, target) : CopyFailedLine(run));
    return biRefused;
  }
  if (SameDirText(DirPart(options.HatchFile), run.Config->Inbound)) return biThere;
  if (options.HatchMove) {
    if (!FileExists(platform, target)) return biMove;
    // A file of that name already in the inbound is hatched instead.
    run.Log.Write(1, MoveFailedLine(run, target));
    return biThere;
  }
  if (FileExists(platform, target)) {
    return SameSizeInInbound(run, target, name) ? biThere : biRefused;
  }
  return biCopy;
}

// Moves or copies the file into the inbound under its temporary name, and
// renames it to `target` once it is whole, so that a kill never leaves a
// part of it under the name the TIC gives; false when the hatch stops. A
// copy (also a move across file systems) gives the file's CRC in `crc`,
// taken as it copies, so the file is read only once.
bool BringIn(tRun& run, tBringIn how, const std::string& target, std::optional<uint32_t>& crc) {
  if (how == biThere) return true;
  tPlatform& platform = run.Platform;
  const std::string& source = run.Options.HatchFile;
  const std::string temp = HatchTempName(target);
  if (FileExists(platform, temp)) (void)platform.Remove(temp);
  const bool move = how == biMove;
  bool whole = (move ? MoveFileCode(platform, source, temp, mvKeepTarget, &crc)
                     : CopyToCode(platform, source, temp, omCreate, &crc)) == kErrOk;
  if (whole && platform.Rename(temp, target) != kErrOk) {
    whole = false;
    if (!move || !MoveFile(platform, temp, source)) (void)platform.Remove(temp);
  }
  if (!whole) run.Log.Write(1, move ? MoveFailedLine(run, target) : CopyFailedLine(run));
  return whole;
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

std::string TicText(const tHatchStep& step, std::string_view name, uint64_t size, uint32_t crc,
                    const std::optional<tSha256Digest>& sha256, bool utf8) {
  std::string out;
  AddLine(out, "File " + std::string(name));
  AddLine(out, "Area " + step.Area);
  if (!step.From.Empty()) AddLine(out, "From " + FormatAddress(step.From));
  if (!step.To.Empty()) AddLine(out, "To " + FormatAddress(step.To));
  if (!step.Origin.Empty()) AddLine(out, "Origin " + FormatAddress(step.Origin));
  if (!step.Desc.empty()) AddDescLines(out, step.Desc);
  if (utf8) AddLine(out, "Charset " + std::string(CharsetLineValue(csUtf8)));
  if (!step.Replaces.empty()) AddLine(out, "Replaces " + step.Replaces);
  if (size != 0) AddLine(out, "Size " + std::to_string(size));
  AddLine(out, "CRC " + HexLong(crc));
  if (sha256) AddLine(out, "Sha256 " + Sha256Hex(*sha256));
  if (!step.Password.empty()) AddLine(out, "PW " + step.Password);
  AddLine(out, "Created by " + std::string(kProductName) + std::string(kVersion));
  return out;
}

// The hatch the options ask for, as the journal holds it.
tHatchStep StepOf(const tRunOptions& options, const std::string& target, std::string ticPath) {
  return {std::move(ticPath),    target,
          options.HatchFile,     options.HatchMove,
          options.HatchArea,     options.HatchFrom,
          options.HatchTo,       options.HatchOrigin,
          options.HatchReplace,  options.HatchDesc,
          options.HatchPassword, false};
}

bool SameRequest(const tHatchStep& step, const tHatchStep& asked) {
  return step.Source == asked.Source && step.Target == asked.Target && step.Move == asked.Move &&
         EqualsNoCase(step.Area, asked.Area) && step.From == asked.From && step.To == asked.To &&
         step.Origin == asked.Origin && step.Replaces == asked.Replaces &&
         step.Desc == asked.Desc && step.Password == asked.Password;
}

// The TIC text for the file now lying in the inbound: its CRC over the whole
// file (a TIC with the CRC of a part would be refused by every link), its
// size, and the description of its FILE_ID.DIZ when none was given;
// nullopt, logged, when the file cannot be read.
std::optional<std::string> TicFor(tRun& run, const tHatchStep& step,
                                  std::optional<uint32_t> copiedCrc = std::nullopt) {
  tPlatform& platform = run.Platform;
  uint32_t crc = copiedCrc.value_or(0);
  if (const int16_t rc = copiedCrc ? kErrOk : FileCrc32(platform, step.Target, crc); rc != kErrOk) {
    run.Log.Write(1, "Couldn't read " + Quoted(step.Target) + " for its CRC: " + ErrorWithText(rc) +
                         "; nothing hatched");
    return std::nullopt;
  }
  // TICSHA256: a second read, as the copy into the inbound took the CRC alone.
  std::optional<tSha256Digest> sha256;
  if (run.Config->TicSha256) {
    sha256.emplace();
    if (const int16_t rc = FileSha256(platform, step.Target, *sha256); rc != kErrOk) {
      run.Log.Write(1, "Couldn't read " + Quoted(step.Target) +
                           " for its SHA-256: " + ErrorWithText(rc) + "; nothing hatched");
      return std::nullopt;
    }
  }
  tHatchStep described = step;
  if (described.Desc.empty()) {
    described.Desc = FileIdDizText(platform, run.Log, *run.Config, step.Target);
  }
  int16_t rc = kErrOk;
  std::optional<uint64_t> size = SizeOf(platform, step.Target, rc);
  if (!size) {
    size = 0;
    run.Log.Write(1, "Couldn't determine filesize: Error #" + IntToStr(rc) + "!");
  }
  return TicText(described, NamePart(step.Target), *size, crc, sha256,
                 LabelUtf8(*run.Config, described.Desc));
}

// A TIC of this very text waiting in the inbound: the same hatch, done by an
// earlier run whose TIC the toss has not taken yet. A second one would find
// the file gone with the first and end in BAD.
std::optional<std::string> WaitingTwin(tRun& run, const std::string& text) {
  const std::string& inbound = run.Config->Inbound;
  for (const tDirEntry& entry : run.Platform.FindFiles(JoinPath(inbound, "*.tic"), saFiles)) {
    if (entry.Size != text.size()) continue;
    const std::string path = JoinPath(inbound, entry.Name);
    std::string content;
    if (ReadWholeFile(run.Platform, path, content) == kErrOk && content == text) return path;
  }
  return std::nullopt;
}

// Writes the TIC under its temporary name, marks it whole in the journal and
// renames it to the name the toss looks for, so that the toss never sees a
// TIC cut short (it would be tossed with lines missing, password or CRC, and
// land in BAD); false when there is none.
bool WriteHatchTic(tRun& run, tHatchJournal& journal, const tHatchStep& step,
                   const std::string& text) {
  tPlatform& platform = run.Platform;
  const std::string temp = HatchTempName(step.TicPath);
  std::unique_ptr<tFile> tic;
  if (platform.Open(temp, omCreate, tic) != kErrOk) {
    run.Log.Write(1, "Couldn't create " + Quoted(temp));
    return false;
  }
  bool written = tic->Write(text) == kErrOk;
  if (!written) run.Log.Write(1, "Error writing " + Quoted(temp) + "!");
  if (tic->Close() != kErrOk) {
    run.Log.Write(1, "Couldn't close " + Quoted(temp));
    written = false;
  }
  written = written && journal.Whole(step.TicPath);
  // Never over a TIC that appeared meanwhile: the rename refuses.
  if (written && platform.Rename(temp, step.TicPath) != kErrOk) {
    run.Log.Write(1, "Couldn't create " + Quoted(step.TicPath));
    written = false;
  }
  // Without a TIC the hatch can simply be run again.
  if (!written) {
    (void)platform.Remove(temp);
    return false;
  }
  run.Log.Write(2, "Hatched " + Quoted(step.Target) + " into " + step.Area + " with " +
                       Quoted(step.TicPath) + ", for the next toss");
  return true;
}

// `copiedCrc`: the CRC taken as the file was copied in, if it was.
bool FinishHatch(tRun& run, tHatchJournal& journal, const tHatchStep& step,
                 std::optional<uint32_t> copiedCrc = std::nullopt) {
  std::optional<std::string> text = TicFor(run, step, copiedCrc);
  return text && WriteHatchTic(run, journal, step, *text);
}

// The toss would refuse a TIC for an area it does not have; better to say
// so now than to find the file in BAD after the next toss.
void RefuseUnknownArea(tRun& run) {
  const std::string& tag = run.Options.HatchArea;
  run.Log.Write(1, "Unknown area " + Quoted(tag) + ": nothing hatched");
  const std::string why = IsAutoCreateTemplate(tag)
                              ? Quoted(tag) +
                                    " is the template for areas created on arrival, "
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

std::vector<tHatchStep> TakeUpKilledHatches(tRun& run, tHatchJournal& journal) {
  tPlatform& platform = run.Platform;
  std::vector<tHatchStep> done;
  for (const tHatchStep& step : journal.Read()) {
    // A move whose source is gone is whole under the temporary name; any
    // other file there may be a part.
    const std::string fileTemp = HatchTempName(step.Target);
    if (FileExists(platform, fileTemp) &&
        (!step.Move || FileExists(platform, step.Source) || FileExists(platform, step.Target) ||
         platform.Rename(fileTemp, step.Target) != kErrOk)) {
      (void)platform.Remove(fileTemp);
    }
    const std::string ticTemp = HatchTempName(step.TicPath);
    const std::string what = Quoted(step.Source) + " into " + step.Area;
    if (step.Whole) {
      // Renamed already (and maybe tossed since), or renamed now.
      if (FileExists(platform, ticTemp) && (FileExists(platform, step.TicPath) ||
                                            platform.Rename(ticTemp, step.TicPath) != kErrOk)) {
        (void)platform.Remove(ticTemp);
      }
      run.Log.Write(2, "The hatch of " + what + " that a killed run began is whole, with " +
                           Quoted(step.TicPath));
      done.push_back(step);
      continue;
    }
    if (FileExists(platform, ticTemp)) (void)platform.Remove(ticTemp);
    if (!FileExists(platform, step.Target)) {
      run.Log.Write(2, "A killed run had not brought " + what + " into InBound: not hatched");
      continue;
    }
    run.Log.Write(2, "Finishing the hatch of " + what + " that a killed run began");
    if (FinishHatch(run, journal, step)) done.push_back(step);
  }
  return done;
}

int HatchNamed(tRun& run, tHatchJournal& journal, const std::vector<tHatchStep>& done, bool twins) {
  tRunOptions& options = run.Options;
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
  const tHatchStep asked = StepOf(options, target, "");
  for (const tHatchStep& step : done) {
    if (!SameRequest(step, asked)) continue;
    run.Log.Write(2, Quoted(options.HatchFile) + " was hatched into " + step.Area + " by the " +
                         "killed run, with " + Quoted(step.TicPath) + ": not hatched again");
    return kExitOk;
  }
  // Every way out without a TIC ends with its own code, so that an event
  // script can tell that nothing was hatched.
  const tBringIn how = PlanBringIn(run, target, name);
  if (how == biRefused) return kExitNotHatched;
  if (how == biThere && twins) {
    std::optional<std::string> text = TicFor(run, asked);
    if (!text) return kExitNotHatched;
    if (std::optional<std::string> twin = WaitingTwin(run, *text)) {
      run.Log.Write(2, Quoted(target) + " is hatched into " + asked.Area + " already, with " +
                           Quoted(*twin) + ", which waits for the toss: not hatched again");
      return kExitOk;
    }
  }
  std::optional<std::string> ticPath = FreeTicName(run.Platform, run.Config->Inbound);
  if (!ticPath) {
    run.Log.Write(1, "Couldn't find unused filename for TIC!");
    return kExitNotHatched;
  }
  const tHatchStep step = StepOf(options, target, *ticPath);
  std::optional<uint32_t> copiedCrc;
  if (!journal.Begin(step) || !BringIn(run, how, target, copiedCrc)) return kExitNotHatched;
  if (!FinishHatch(run, journal, step, copiedCrc)) return kExitNotHatched;
  run.Stats.Hatched(area->Area, FileSizeOf(run.Platform, target));
  return kExitOk;
}

int Hatch(tRun& run) {
  run.Log.Write(3, "Hatch");
  tHatchJournal journal(run);
  const std::vector<tHatchStep> done = TakeUpKilledHatches(run, journal);
  if (run.Options.HatchFile.empty()) AskParameters(run);
  const int exitCode = HatchNamed(run, journal, done, true);
  journal.Finish();
  return exitCode;
}

}  // namespace kv
