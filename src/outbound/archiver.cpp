/*
 * Turns configured command templates into command lines, runs them and judges the outcome. Unpack
 * picks one entry by number or tries several, and RunUnpacker builds the line and measures the
 * target directory around the run. Pack takes the shorter way, with no measuring. Both end in
 * RunArchiver, which applies the time limit, and both count exit code 0 alone as success.
 */
#include "outbound/archiver.h"

#include <functional>
#include <vector>

#include "outbound/command_line.h"
#include "outbound/scratch_dir.h"
#include "util/strings.h"

namespace kv {

namespace {

// When several entries share a number, unpackers take the first and packers, through FindLast, the
// last: with numbers 1, 2, 1 they get the first and third entry. The pointer goes into the
// config's own list and holds only while that list is unchanged.
const tPacker* FindFirst(const std::vector<tPacker>& list, uint8_t number) {
  for (const tPacker& entry : list) {
    if (entry.Number == number) return &entry;
  }
  return nullptr;
}

const tPacker* FindLast(const std::vector<tPacker>& list, uint8_t number) {
  const tPacker* found = nullptr;
  for (const tPacker& entry : list) {
    if (entry.Number == number) found = &entry;
  }
  return found;
}

// The command is logged together with the result, at level 3 for a warning and level 2 for an
// error; code 0 writes nothing.
void LogExitCode(tLog& log, std::string_view who, std::string_view cmdLine, int code) {
  if (code == 1) {
    log.Write(3, "Called \"" + std::string(cmdLine) + "\"");
    log.Write(3, std::string(who) + " returned warning (errorlevel 1)");
  } else if (code > 1) {
    log.Write(2, "Called \"" + std::string(cmdLine) + "\"");
    log.Write(2, std::string(who) + " returned error (errorlevel " + IntToStr(code) + ")");
  }
}

// The template without its "%M" placeholders (and the blank after each),
// for an unpacking of the whole archive.
std::string WithoutMember(std::string_view tmpl) {
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 'M') {
      // The loop's own ++i skips one more character, so 2 drops "%M" with its blank and 1 drops
      // "%M" alone: "x %A %M %D" becomes "x %A %D".
      i += (i + 2 < tmpl.size() && tmpl[i + 2] == ' ') ? 2 : 1;
      continue;
    }
    out += tmpl[i];
  }
  return out;
}

// Shifting by 20 divides by 1048576 and rounds down: 5242880 gives 5.
std::string MegaBytes(uint64_t bytes) { return IntToStr(static_cast<int64_t>(bytes >> 20)); }

}  // namespace

std::string BuildCommandLine(tPlatform& platform, std::string_view tmpl, std::string_view archive,
                             std::string_view second, bool isPacker, std::string_view member) {
  // Declared out here because tmpl, a view, is pointed at it below and is read until the return.
  std::string withMember;
  if (!isPacker && member.empty()) {
    withMember = WithoutMember(tmpl);
    tmpl = withMember;
  }
  // A path is mapped only when the template uses it.
  std::vector<tPlaceholder> values;
  auto add = [&](char letter, std::string_view path) {
    if (tmpl.find(std::string{'%', letter}) != std::string_view::npos) {
      values.push_back({letter, platform.HostPath(path)});
    }
  };
  add('A', archive);
  add(isPacker ? 'F' : 'D', second);
  if (!isPacker && !member.empty()) values.push_back({'M', std::string(member)});
  // Stays empty for an unpacker, so environment names are looked up for packers only; an unset
  // variable becomes empty text.
  std::function<std::string(std::string_view)> env;
  if (isPacker) {
    env = [&platform](std::string_view name) {
      return platform.GetEnv(UpperCase(name)).value_or("");
    };
  }
  return Cut(SubstitutePlaceholders(tmpl, values, env), kCmdLineMax);
}

int RunArchiver(tPlatform& platform, tLog& log, const tConfig& config, std::string_view cmdLine,
                std::function<bool()> keepGoing) {
  tCommandBounds bounds{.TimeoutSeconds = config.CommandTimeout, .KeepGoing = std::move(keepGoing)};
  const int code = platform.RunCommand(cmdLine, bounds);
  // Only the timeout is logged here. A stop asked for by keepGoing is left to the caller, which
  // knows the reason.
  if (code == kCommandTimedOut) {
    log.Write(1, "Stopped \"" + std::string(cmdLine) + "\" after " +
                     IntToStr(config.CommandTimeout) + " s (COMMANDTIMEOUT)");
  }
  return code;
}

tUnpackBounds ConfiguredUnpackBounds(const tConfig& config) {
  return {.MaxBytes = config.UnpackMaxBytes,
          .MaxFiles = config.UnpackMaxFiles,
          .BytesKey = "UNPACKMAXMB",
          .FilesKey = "UNPACKMAXFILES"};
}

tUnpackRun RunUnpacker(tPlatform& platform, tLog& log, const tConfig& config, const tPacker& entry,
                       std::string_view archive, const std::string& dir,
                       const tUnpackBounds& bounds, std::string_view member) {
  tUnpackRun run;
  run.CmdLine = BuildCommandLine(platform, entry.CmdLine, archive, dir, false, member);
  // Kept outside the lambda so that the log lines below can quote the last measurement.
  tDirUsage usage;
  auto within = [&]() {
    usage = MeasureDir(platform, dir);
    // A bound of 0 is no bound, and reaching a bound exactly is still allowed: with MaxFiles 100,
    // 100 entries pass and 101 do not.
    return !usage.TooDeep && (bounds.MaxBytes == 0 || usage.Bytes <= bounds.MaxBytes) &&
           (bounds.MaxFiles == 0 || usage.Entries <= bounds.MaxFiles);
  };
  const bool bounded = bounds.MaxBytes != 0 || bounds.MaxFiles != 0;
  // Without bounds no callback is passed and nothing is measured, not even the depth. After
  // kCommandStopped the directory is not measured again, so usage keeps its last figures; a
  // timed-out run is not measured afterwards either and never counts as too big.
  run.Code = RunArchiver(platform, log, config, run.CmdLine,
                         bounded ? std::function<bool()>(within) : std::function<bool()>());
  // What it wrote in its last moments is counted too.
  run.TooBig =
      run.Code == kCommandStopped || (bounded && run.Code != kCommandTimedOut && !within());
  if (run.Code >= 0) platform.ConsoleWrite("Exitcode " + IntToStr(run.Code) + "\n");
  if (run.TooBig) {
    auto key = [](std::string_view name) {
      return name.empty() ? std::string() : " (" + std::string(name) + ")";
    };
    // Depth is named first, then the file count, then the size, so a run over both bounds is
    // reported by its files. The test for MaxFiles 0 keeps an unbounded count from being blamed
    // when the size was the cause.
    std::string what =
        usage.TooDeep ? "directories deeper than " + IntToStr(kScratchMeasureDepth) + " levels"
        : bounds.MaxFiles != 0 && usage.Entries > bounds.MaxFiles
            ? "more than " + IntToStr(static_cast<int64_t>(bounds.MaxFiles)) + " files" +
                  key(bounds.FilesKey)
            : "more than " + MegaBytes(bounds.MaxBytes) + " MB" + key(bounds.BytesKey);
    log.Write(1, "Stopped unpacking " +
                     (member.empty() ? std::string() : std::string(member) + " of ") +
                     Quoted(archive) + ": it wrote " + what);
    log.Write(3, "  measured last: " + IntToStr(static_cast<int64_t>(usage.Bytes)) + " bytes in " +
                     IntToStr(static_cast<int64_t>(usage.Entries)) + " files and directories");
  }
  return run;
}

tUnpackEnd Unpack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
                  std::string_view archive, const std::string& targetDir,
                  const tUnpackBounds& bounds) {
  if (number != 0) {
    const tPacker* entry = FindFirst(config.Unpackers, number);
    if (entry == nullptr) {
      log.Write(1, "Unknown UnPacker: #" + IntToStr(number));
      return ueFailed;
    }
    tUnpackRun run = RunUnpacker(platform, log, config, *entry, archive, targetDir, bounds);
    // RunUnpacker has already logged this case, so the exit code is not reported as well.
    if (run.TooBig) return ueTooBig;
    LogExitCode(log, "UnPacker", run.CmdLine, run.Code);
    return run.Code == 0 ? ueUnpacked : ueFailed;
  }
  // Number 0: the archive's format is not known, so every unpacker tries it,
  // up to and including the first entry that itself has number 0.
  bool unpacked = false;
  // A success does not end the loop, and a later failure does not undo it. With entries 3, 0, 5
  // giving codes 0 and 2 for the first two, 5 is not run and the result is ueUnpacked.
  for (const tPacker& entry : config.Unpackers) {
    tUnpackRun run = RunUnpacker(platform, log, config, entry, archive, targetDir, bounds);
    // All tries share targetDir, so going past a bound ends them and outweighs an earlier success.
    if (run.TooBig) return ueTooBig;
    if (run.Code == 0) unpacked = true;
    if (entry.Number == 0) break;
  }
  return unpacked ? ueUnpacked : ueFailed;
}

bool Pack(tPlatform& platform, tLog& log, const tConfig& config, uint8_t number,
          std::string_view archive, std::string_view listFile) {
  const tPacker* entry = FindLast(config.Packers, number);
  if (entry == nullptr) {
    log.Write(1, "Unknown Packer: #" + IntToStr(number));
    return false;
  }
  std::string cmdLine = BuildCommandLine(platform, entry->CmdLine, archive, listFile, true);
  // No keepGoing is passed: a packer is limited by COMMANDTIMEOUT alone.
  int code = RunArchiver(platform, log, config, cmdLine);
  LogExitCode(log, "Packer", cmdLine, code);
  // A warning may mean files are missing from the archive: not good enough
  // to drop them from the queue.
  return code == 0;
}

}  // namespace kv
