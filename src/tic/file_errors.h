// How the toss tells a sysop why a file operation failed: the message, then
// "  Error {code}: {cause}" and, where there is something to do, a hint, as
// the messages about the configuration give them.
#pragma once

#include <cstdint>
#include <string_view>

#include "context/log.h"
#include "platform/platform.h"

namespace kv {

// The lines below a message: the code with its cause and a hint. `dir` is
// the directory the operation wrote to; `namedBy` the setting that names
// it ("BAD in [GENERAL]"), for the hint about a missing directory.
void LogFileErrorCause(tPlatform& platform, tLog& log, uint8_t level, int16_t code,
                       std::string_view dir, std::string_view namedBy);

// `Couldn't move "{source}" to "{target}"!` at level 1 with the cause.
void LogMoveFailure(tPlatform& platform, tLog& log, std::string_view source,
                    std::string_view target, int16_t code, std::string_view namedBy);

}  // namespace kv
