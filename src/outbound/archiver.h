// External archivers, run through the command interpreter from configured
// command templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "platform/platform.h"
#include "context/log.h"

namespace kv {

constexpr size_t kCmdLineMax = 255;

// The command line of a template: "%A" becomes the archive, "%D" (unpacker)
// or "%F" (packer) the second path; for packers "%NAME%" becomes the value of
// the environment variable. Substituted paths are host paths quoted for the
// command interpreter, so no file name can change what the command does.
[[nodiscard]] std::string BuildCommandLine(tPlatform& platform, std::string_view tmpl,
                                           std::string_view archive, std::string_view second,
                                           bool isPacker);

// The exit code of the command line, -1 when the interpreter could not run.
[[nodiscard]] int RunArchiver(tPlatform& platform, std::string_view cmdLine);

// Unpacks with the unpacker of that number (0: every unpacker in turn); true
// when an unpacker ended with exit code 0.
[[nodiscard]] bool Unpack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
                          std::string_view archive, std::string_view targetDir);

// Packs the files named in the list file into the archive; true only for
// exit code 0.
[[nodiscard]] bool Pack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
                        std::string_view archive, std::string_view listFile);

}  // namespace kv
