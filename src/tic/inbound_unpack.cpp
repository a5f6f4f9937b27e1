/*
 * Unpacks a mail archive into a scratch directory of the inbound, checks what came out, and
 * renames the accepted members into the inbound. The check runs over the whole directory before
 * the first rename, so an archive with an unacceptable member leaves the inbound as it was. A
 * member whose name is taken there passes only if both files hold the same bytes, and is then not
 * moved. Once the scratch directory exists, each outcome leads through its removal at the end.
 */
#include "tic/inbound_unpack.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "outbound/archiver.h"
#include "outbound/scratch_dir.h"
#include "platform/dos_path.h"
#include "tic/file_errors.h"
#include "util/strings.h"

namespace kv {
namespace {

constexpr size_t kCompareChunk = 64 * 1024;

// Whether both are regular files (links not followed) of the same bytes.
bool SameContent(tPlatform& platform, const std::string& a, const std::string& b) {
  std::unique_ptr<tFile> fa;
  std::unique_ptr<tFile> fb;
  tDirEntry ea;
  tDirEntry eb;
  // A file that cannot be opened counts as different, so the caller refuses the archive instead of
  // dropping a member it could not compare. Unequal sizes settle the question without reading.
  if (platform.OpenEntry(a, fa, ea) != kErrOk || platform.OpenEntry(b, fb, eb) != kErrOk ||
      ea.Size != eb.Size) {
    return false;
  }
  std::string ba(kCompareChunk, '\0');
  std::string bb(kCompareChunk, '\0');
  for (;;) {
    size_t ga = 0;
    size_t gb = 0;
    if (fa->Read(ba.data(), ba.size(), ga) != kErrOk ||
        fb->Read(bb.data(), bb.size(), gb) != kErrOk || ga != gb ||
        ba.compare(0, ga, bb, 0, gb) != 0) {
      return false;
    }
    // A short read is taken as the end of both files. Files of exactly 65536 bytes need a second
    // round, which reads 0 bytes from each, finds them equal and returns here.
    if (ga < kCompareChunk) return true;
  }
}

// Why a member cannot go into the inbound; empty when it can.
std::string_view NotPlain(const tDirEntry& entry) {
  if (entry.Kind == ekDir) return "is a directory";
  if (entry.Kind == ekLink) return "is a symbolic link";
  if (entry.Kind != ekFile) return "is no regular file";
  if (entry.Name.front() == '.') return "has a hidden name";
  if (entry.Name.find('\\') != std::string::npos) return "has a backslash in its name";
  return {};
}

// The members to move in; nullopt when the archive is refused (logged).
std::optional<std::vector<std::string>> MembersToMove(tPlatform& platform, tLog& log,
                                                      const tConfig& config,
                                                      const std::string& archive,
                                                      const std::string& dir) {
  const std::string refused = "Refused " + Quoted(archive) + ": ";
  std::vector<std::string> move;
  std::set<std::string> names;  // upper case
  bool ok = true;
  // Directories and hidden entries are asked for too, so that they are refused below rather than
  // overlooked and deleted with the scratch directory.
  for (const tDirEntry& entry :
       platform.FindFiles(JoinPath(dir, "*"), saFiles | saDirs | saHidden)) {
    const std::string name = Quoted(entry.Name);
    if (std::string_view why = NotPlain(entry); !why.empty()) {
      log.Write(1, Concat({refused, "its ", name, " ", why}));
      ok = false;
      continue;
    }
    // "Readme.txt" and "README.TXT" both become README.TXT here, so the second insert fails.
    if (!names.insert(UpperCase(entry.Name)).second) {
      log.Write(1, Concat({refused, "it holds ", name, " twice, in two letter cases"}));
      ok = false;
      continue;
    }
    const std::string member = JoinPath(dir, entry.Name);
    const std::string inbound = JoinPath(config.Inbound, entry.Name);
    if (!platform.Stat(inbound)) {
      // Names are only collected here; an offending member clears ok but the loop goes on, so each
      // one gets its own log line.
      move.push_back(entry.Name);
    } else if (SameContent(platform, member, inbound)) {
      log.Write(
          3, Quoted(inbound) + " is in the inbound already, as " + Quoted(archive) + " holds it");
    } else {
      // The name as the inbound holds it, which may differ in case.
      std::vector<tDirEntry> held = platform.FindFiles(inbound, saFiles | saDirs | saHidden);
      const std::string there =
          held.empty() ? inbound : JoinPath(config.Inbound, held.front().Name);
      log.Write(1, Concat({refused, "its ", name, " would replace ", Quoted(there)}));
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return move;
}

}  // namespace

tInboundUnpack UnpackIntoInbound(tPlatform& platform, tLog& log, const tConfig& config,
                                 uint8_t number, const std::string& archive) {
  std::optional<std::string> dir = MakeScratchDir(platform, config.Inbound, kUnpackScratchPrefix);
  if (!dir) {
    log.Write(1, "Couldn't make a directory in " + Quoted(config.Inbound) + " to unpack " +
                     Quoted(archive) + " into");
    return iuFailed;
  }
  tInboundUnpack result = iuUnpacked;
  switch (Unpack(platform, log, config, number, archive, *dir, ConfiguredUnpackBounds(config))) {
    case ueUnpacked:
      break;
    case ueFailed:
      result = iuFailed;
      break;
    case ueTooBig:
      result = iuRefused;
      break;
  }
  // Stays empty unless the unpacking and the check both succeeded, so the move loop then has
  // nothing to do and control still reaches the removal.
  std::optional<std::vector<std::string>> members;
  if (result == iuUnpacked) {
    members = MembersToMove(platform, log, config, archive, *dir);
    if (!members) result = iuRefused;
  }
  for (const std::string& name : members.value_or(std::vector<std::string>())) {
    const std::string from = JoinPath(*dir, name);
    const std::string to = JoinPath(config.Inbound, name);
    // A rename within the inbound's file system, which never replaces: a
    // file of the name that a mailer delivered meanwhile stays.
    if (const int16_t rc = platform.Rename(from, to); rc != kErrOk) {
      LogMoveFailure(platform, log, from, to, rc, "INBOUND in [GENERAL]");
      // The loop goes on after a failed rename: if the second of three members fails, the first
      // and third are in the inbound and the result is still iuRefused.
      result = iuRefused;
    }
  }
  // A failed removal is only logged, since the result speaks of the archive and not of the scratch
  // directory.
  if (!RemoveScratchDir(platform, *dir)) {
    log.Write(1, "Couldn't remove " + Quoted(*dir) + " and what it holds!");
  }
  return result;
}

}  // namespace kv
