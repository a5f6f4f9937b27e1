/*
 * Turns a failed file operation into log lines: a failed move logs its own message, then passes
 * the code and a directory to the shared routine, which adds the cause and, for some codes, a
 * hint.
 */
#include "tic/file_errors.h"

#include <string>

#include "platform/dos_path.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {

void LogFileErrorCause(tPlatform& platform, tLog& log, uint8_t level, int16_t code,
                       std::string_view dir, std::string_view namedBy) {
  log.Write(level, "  " + ErrorWithText(code));
  std::string hint;
  const std::string quoted = Quoted(dir);
  if (code == kErrDiskWrite) {
    hint = "make room on the disk that holds " + quoted;
  } else if (code == kErrAccessDenied) {
    // `namedBy` is used only in this hint and the next; the disk-full one needs just the
    // directory.
    hint = "let the user the program runs as write to " + quoted + ", or point " +
           std::string(namedBy) + " at a writable directory";
  } else if (code == kErrPathNotFound && !DirectoryExists(platform, dir)) {
    // Given only when the directory itself is missing; if it exists, creating it would not help,
    // and the cause line stands alone.
    hint = std::string(namedBy) + " names " + quoted +
           ": create the directory, or set CREATEDIRS=Yes in [GENERAL] to have it created";
  }
  if (!hint.empty()) log.Write(level, "  hint: " + hint);
}

void LogMoveFailure(tPlatform& platform, tLog& log, std::string_view source,
                    std::string_view target, int16_t code, std::string_view namedBy) {
  log.Write(1, "Couldn't move " + Quoted(source) + " to " + Quoted(target) + "!");
  // A file that is gone from the inbound has nothing to do with the target.
  const std::string_view dir = code == kErrFileNotFound ? DirPart(source) : DirPart(target);
  // kErrFileNotFound has no hint, so `namedBy` is not printed beside the source's directory.
  LogFileErrorCause(platform, log, 1, code, dir, namedBy);
}

}  // namespace kv
