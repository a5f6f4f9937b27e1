// External archivers, run through the command interpreter from configured
// command templates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "platform/platform.h"

namespace kv {

constexpr size_t kCmdLineMax = 255;

// The command line of a template: "%A" becomes the archive, "%D" (unpacker)
// or "%F" (packer) the second path; for packers "%NAME%" becomes the value of
// the environment variable. An unpacker's "%M" becomes `member`, the one
// member to unpack, and goes (with a blank after it) when there is none.
// Substituted paths are host paths quoted for the command interpreter, so no
// file name can change what the command does.
[[nodiscard]] std::string BuildCommandLine(tPlatform& platform, std::string_view tmpl,
                                           std::string_view archive, std::string_view second,
                                           bool isPacker, std::string_view member = {});

// Runs the command line, stopped after COMMANDTIMEOUT seconds or when
// `keepGoing` says no. The exit code; -1 when the interpreter could not run;
// kCommandTimedOut, logged at level 1 with the command and the bound;
// kCommandStopped.
[[nodiscard]] int RunArchiver(tPlatform& platform, tLog& log, const tConfig& config,
                              std::string_view cmdLine, std::function<bool()> keepGoing = {});

// What one unpacking may write into its directory; 0: no bound. The keys
// name the settings the bounds come from, for the log.
struct tUnpackBounds {
  uint64_t MaxBytes = 0;
  uint64_t MaxFiles = 0;  // files and directories
  std::string_view BytesKey;
  std::string_view FilesKey;
};
// UNPACKMAXMB and UNPACKMAXFILES.
[[nodiscard]] tUnpackBounds ConfiguredUnpackBounds(const tConfig& config);

// One run of an unpacker into `dir`, a directory of its own that is
// measured while the unpacker writes: one that grows past the bounds (or
// deeper than a measurement goes) stops it, with a level-1 line naming the
// archive and the bound.
struct tUnpackRun {
  int Code = -1;  // as RunArchiver gives it
  bool TooBig = false;
  std::string CmdLine;
};
[[nodiscard]] tUnpackRun RunUnpacker(tPlatform& platform, tLog& log, const tConfig& config,
                                     const tPacker& entry, std::string_view archive,
                                     const std::string& dir, const tUnpackBounds& bounds,
                                     std::string_view member = {});

enum tUnpackEnd : uint8_t {
  ueUnpacked,  // an unpacker ended with exit code 0 within the bounds
  ueFailed,    // none did (or none could be run, or none is known)
  ueTooBig,    // stopped at the bounds (logged)
};

// Unpacks with the unpacker of that number (0: every unpacker in turn, up
// to one numbered 0) into `targetDir`, within the bounds.
[[nodiscard]] tUnpackEnd Unpack(tPlatform& platform, tLog& log, const tConfig& config,
                                uint8_t number, std::string_view archive,
                                const std::string& targetDir, const tUnpackBounds& bounds);

// Packs the files named in the list file into the archive; true only for
// exit code 0.
[[nodiscard]] bool Pack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
                        std::string_view archive, std::string_view listFile);

}  // namespace kv
