/*
 * Fills a configured command template with host paths, hands the line to the platform and reduces
 * its exit code to true or false. Unpack and Pack pick the template by number, then go through
 * BuildCommandLine and RunArchiver in that order. Only exit code 0 counts as success, so a warning
 * fails as well. Nothing is kept between calls: the command line is passed along so that it can be
 * logged after the run.
 */
#include "outbound/archiver.h"

#include <functional>
#include <vector>

#include "outbound/command_line.h"
#include "util/strings.h"

namespace kv {

namespace {

const tPacker* FindFirst(const std::vector<tPacker>& list, uint8_t number) {
  for (const tPacker& entry : list) {
    if (entry.Number == number) return &entry;
  }
  return nullptr;
}

// With a number configured twice, the later entry wins for Pack, while Unpack takes the earlier
// one through FindFirst.
const tPacker* FindLast(const std::vector<tPacker>& list, uint8_t number) {
  const tPacker* found = nullptr;
  for (const tPacker& entry : list) {
    if (entry.Number == number) found = &entry;
  }
  return found;
}

// Level 3 for a warning, level 2 for an error. Zero and negative codes write nothing.
void LogExitCode(tLog& log, std::string_view who, std::string_view cmdLine, int code) {
  if (code == 1) {
    log.Write(3, "Called \"" + std::string(cmdLine) + "\"");
    log.Write(3, std::string(who) + " returned warning (errorlevel 1)");
  } else if (code > 1) {
    log.Write(2, "Called \"" + std::string(cmdLine) + "\"");
    log.Write(2, std::string(who) + " returned error (errorlevel " + IntToStr(code) + ")");
  }
}

// Runs one unpacker entry; its exit code, -1 when it could not be started.
int RunUnpacker(tPlatform& platform, const tPacker& entry, std::string_view archive,
                std::string_view targetDir, std::string& cmdLine) {
  // Left in the caller's string, because Unpack quotes the line in the log after the run.
  cmdLine = BuildCommandLine(platform, entry.CmdLine, archive, targetDir, false);
  int code = RunArchiver(platform, cmdLine);
  if (code >= 0) platform.ConsoleWrite("Exitcode " + IntToStr(code) + "\n");
  return code;
}

}  // namespace

std::string BuildCommandLine(tPlatform& platform, std::string_view tmpl, std::string_view archive,
                             std::string_view second, bool isPacker) {
  // A path is mapped only when the template uses it.
  std::vector<tPlaceholder> values;
  auto add = [&](char letter, std::string_view path) {
    if (tmpl.find(std::string{'%', letter}) != std::string_view::npos) {
      values.push_back({letter, platform.HostPath(path)});
    }
  };
  add('A', archive);
  add(isPacker ? 'F' : 'D', second);
  std::function<std::string(std::string_view)> env;
  // Without env, as for unpackers, a "%" that starts no placeholder stays in the line. For packers
  // the name is upper-cased before the lookup, and an unset variable inserts nothing.
  if (isPacker) {
    env = [&platform](std::string_view name) {
      return platform.GetEnv(UpperCase(name)).value_or("");
    };
  }
  return Cut(SubstitutePlaceholders(tmpl, values, env), kCmdLineMax);
}

int RunArchiver(tPlatform& platform, std::string_view cmdLine) {
  return platform.RunCommand(cmdLine);
}

bool Unpack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
            std::string_view archive, std::string_view targetDir) {
  std::string cmdLine;
  if (number != 0) {
    const tPacker* entry = FindFirst(config.Unpackers, number);
    if (entry == nullptr) {
      log.Write(1, "Unknown UnPacker: #" + IntToStr(number));
      return false;
    }
    int code = RunUnpacker(platform, *entry, archive, targetDir, cmdLine);
    LogExitCode(log, "UnPacker", cmdLine, code);
    return code == 0;
  }
  // Number 0: the archive's format is not known, so every unpacker tries it,
  // up to and including the first entry that itself has number 0.
  bool unpacked = false;
  for (const tPacker& entry : config.Unpackers) {
    // Success does not end the loop and a later failure does not undo it: exit codes 1, 0, 2 give
    // true.
    if (RunUnpacker(platform, entry, archive, targetDir, cmdLine) == 0) unpacked = true;
    if (entry.Number == 0) break;
  }
  return unpacked;
}

bool Pack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
          std::string_view archive, std::string_view listFile) {
  const tPacker* entry = FindLast(config.Packers, number);
  if (entry == nullptr) {
    log.Write(1, "Unknown Packer: #" + IntToStr(number));
    return false;
  }
  std::string cmdLine = BuildCommandLine(platform, entry->CmdLine, archive, listFile, true);
  int code = RunArchiver(platform, cmdLine);
  LogExitCode(log, "Packer", cmdLine, code);
  // A warning may mean files are missing from the archive: not good enough
  // to drop them from the queue.
  return code == 0;
}

}  // namespace kv
