/*
 * Tests whether NETMAIL and the AREA of each announce group could be used as configured, and logs
 * each one that could not. CheckMessageAreas hands an identifier to Report, which asks ProblemOf
 * for a verdict and, when there is one, writes the reason, the place in the configuration and a
 * hint. ProblemOf opens a base that exists; for a missing one it asks the format what opening
 * would make and tests only the directories. The verdict is an optional value, empty when nothing
 * is wrong.
 */
#include "announce/check_areas.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "config/config.h"
#include "config/config_file.h"
#include "config/config_reader.h"
#include "config/read_config.h"
#include "msgbase/msg_files.h"
#include "msgbase/open_area.h"
#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

// Report builds its log lines around both texts: Why gets its exclamation mark there and Advice
// ends the hint line, so neither carries closing punctuation.
struct tAreaProblem {
  std::string Why;
  std::string Advice;
};

// A directory as the configuration writes it: no trailing separator, but
// for a root.
std::string WithoutTrailingSep(std::string dir) {
  while (dir.size() > 1 && IsPathSep(dir.back()) && dir[dir.size() - 2] != ':') dir.pop_back();
  return dir;
}

// The directory itself when it exists, else its nearest parent that does
// (a file too); a drive or file system root ends the walk.
std::string NearestExisting(tPlatform& platform, std::string dir) {
  if (dir.empty()) return ".";
  while (true) {
    dir = WithoutTrailingSep(std::move(dir));
    // A plain file stops the walk too, so the caller must still test whether the result is a
    // directory.
    if (PathExists(platform, dir)) return dir;
    const std::string parent(DirPart(dir));
    // A parent that is not shorter would repeat forever. The path returned here does not exist.
    if (parent.empty() || parent.size() >= dir.size()) return dir;
    dir = parent;
  }
}

// Whether new files can be made in the directory `dir` or, when `makesDirs`,
// below its nearest existing parent.
std::optional<tAreaProblem> CreationProblem(tPlatform& platform, const std::string& dir,
                                            bool makesDirs) {
  if (!makesDirs && !DirectoryExists(platform, dir)) {
    return tAreaProblem{"its directory " + Quoted(dir) + " does not exist",
                        "create the directory: the area's files are made by its first use, "
                        "its directory is not"};
  }
  // When the format makes no directories, `dir` is known to exist by now and the walk ends at
  // once. Otherwise, with /a present and `dir` /a/b/c, `at` becomes /a.
  const std::string at = NearestExisting(platform, dir);
  if (!DirectoryExists(platform, at)) {
    return tAreaProblem{
        at == dir ? Quoted(dir) + " is a file, not a directory"
                  : Quoted(at) + " is not a directory, so " + Quoted(dir) + " cannot be made",
        "correct the path, or move that file out of the way"};
  }
  // A file made and removed at once: no base is created.
  if (TempFileName(platform, at).empty()) {
    return tAreaProblem{"no file can be made in " + Quoted(at),
                        "let the run write there (permissions, read-only file system)"};
  }
  return std::nullopt;
}

std::optional<tAreaProblem> ProblemOf(tPlatform& platform, const std::string& identifier) {
  // front() is undefined on an empty string, hence the '\0'. "JC:\FIDO\JAM" gives the letter J
  // here and the path C:\FIDO\JAM below.
  const char letter = identifier.empty() ? '\0' : identifier.front();
  std::unique_ptr<tMsgBase> base = MakeMsgBase(platform, letter);
  if (!base) {
    return tAreaProblem{"no message base format has the letter " + Quoted(identifier.substr(0, 1)),
                        "begin the area with its format letter (S Squish, J JAM, F *.MSG, "
                        "H Hudson, E Ezycom), e.g. JC:\\FIDO\\JAM\\ANNOUNCE"};
  }
  base->SetAreaPath(std::string_view(identifier).substr(1));
  if (const int16_t rc = base->PathError(); rc != 0) {
    return tAreaProblem{"the format has no place for the area it names: Error " + IntToStr(rc),
                        "use a number the format holds: Hudson boards 001 to 200, Ezycom "
                        "areas 0001 to 1536"};
  }
  if (base->AreaExists()) {
    // The code is held because the base is closed before it is judged, even after a failed open.
    const int16_t rc = base->OpenArea();
    (void)base->CloseArea();
    if (rc == 0) return std::nullopt;
    return tAreaProblem{"the message base is there but cannot be opened: Error " + IntToStr(rc),
                        "check its files and their permissions; a damaged base is repaired by "
                        "the program that keeps it"};
  }
  // Shown without a trailing separator, as the configuration writes it.
  const std::string dir = WithoutTrailingSep(base->FilesDir());
  // Only a missing base gets here, so the verdict depends on what the format would make by itself.
  switch (base->CreateOnOpen()) {
    case tMsgBase::coNone:
      return tAreaProblem{"its directory " + Quoted(dir) + " does not exist",
                          "create the directory: *.MSG areas are not made by their first use"};
    case tMsgBase::coFiles:
      return CreationProblem(platform, dir, false);
    case tMsgBase::coFilesAndDirs:
      return CreationProblem(platform, dir, true);
  }
  return std::nullopt;
}

// The line of the first AREA entry of [ANNOUNCEGROUPS] that gives the
// identifier; 0 when none does.
size_t AnnounceAreaLine(tRun& run, const std::string& identifier) {
  for (const tConfigSection& section : run.CfgFile.Sections()) {
    if (section.Name != "ANNOUNCEGROUPS") continue;
    for (const tConfigEntry& entry : section.Entries) {
      // The identifier comes from the parsed configuration, so the raw value is expanded before
      // the two are compared. Two groups with the same area both get the first one's line.
      if (EqualsNoCase(entry.Key, "AREA") && ExpandEnv(entry.Value, run.Platform) == identifier) {
        return entry.Line;
      }
    }
  }
  return 0;
}

bool Report(tRun& run, const std::string& kind, const std::string& identifier,
            const std::string& location, const std::string& namedBy) {
  std::optional<tAreaProblem> problem = ProblemOf(run.Platform, identifier);
  if (!problem) return false;
  run.Log.Write(1, "Couldn't open " + kind + " " + Quoted(identifier) + ": " + problem->Why + "!");
  run.Log.Write(1, location);
  run.Log.Write(1, "  hint: " + namedBy + " names it: " + problem->Advice);
  return true;
}

}  // namespace

uint32_t CheckMessageAreas(tRun& run) {
  const tConfig& config = *run.Config;
  uint32_t problems = 0;
  // An empty NETMAIL is skipped and is not counted as a problem.
  if (!config.Netmail.empty() &&
      Report(run, "netmail area", config.Netmail, GeneralKeyLocation(run.CfgFile, "NETMAIL"),
             "NETMAIL in [GENERAL]")) {
    ++problems;
  }
  // Areas are not merged: one that two groups name is tested, reported and counted twice.
  for (const tAnnounceGroup& group : config.AnnounceGroups) {
    const std::string location =
        LocationText(run.CfgFile.FileName(), AnnounceAreaLine(run, group.Area));
    if (Report(run, "announce area", group.Area, location,
               "AREA of group " + IntToStr(group.Number) + " in [ANNOUNCEGROUPS]")) {
      ++problems;
    }
  }
  return problems;
}

}  // namespace kv
