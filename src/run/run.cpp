#include "run/run.h"

#include <cstdint>
#include <optional>
#include <string>

#include "announce/announce.h"
#include "announce/check_areas.h"
#include "config/read_config.h"
#include "context/stats_file.h"
#include "filefix/scan.h"
#include "hatch/hatch.h"
#include "hatch/new_files_hatch.h"
#include "maint/maint.h"
#include "msgbase/msgid.h"
#include "outbound/binkley.h"
#include "outbound/fd_outbound.h"
#include "outbound/pack.h"
#include "platform/dos_path.h"
#include "run/busy_semaphore.h"
#include "run/stats_command.h"
#include "status/status.h"
#include "tic/toss.h"
#include "util/files.h"
#include "util/strings.h"

namespace kv {
namespace {

void ConsoleLine(tPlatform& platform, std::string_view text) {
  std::string line(text);
  line += '\n';
  platform.ConsoleWrite(line);
}

void PrintMemAvail(tPlatform& platform) {
  ConsoleLine(platform, "MemAvail: " + std::to_string(platform.MemAvail()));
}

tEnvLookup EnvOf(tPlatform& platform) {
  return [&platform](std::string_view name) { return platform.GetEnv(name); };
}

// The outbound of the configured kind; none for a kind that is not usable.
std::unique_ptr<tOutbound> MakeOutbound(tOwnedRun& run) {
  const tConfig& config = *run.Config;
  if (config.ObType == otFD) {
    // OUTBOUND names the queue file and, after the first comma, its lock file.
    const size_t comma = config.Outbound.find(',');
    std::string queue = config.Outbound.substr(0, comma);
    std::string lock = comma == std::string::npos ? "" : config.Outbound.substr(comma + 1);
    return std::make_unique<tFDOutbound>(run.Platform, run.Log, std::move(queue), std::move(lock),
                                         config.TicOut, config.FlagDir);
  }
  if (config.ObType != otBT) return nullptr;
  tAddress main = config.Addresses.empty() ? tAddress() : config.Addresses.front();
  return std::make_unique<tBTOutbound>(run.Platform, config, run.Log, config.Outbound, main);
}

// A signal that came before the command started: the run ends in order
// without it.
int EndForSignal(tOwnedRun& run) {
  const std::string& command = run.Options.Command;
  int exitCode = StopForSignal(run, "before " + (command.empty() ? "the command" : command));
  ConsoleLine(run.Platform, "^C");
  Shutdown(run);
  return exitCode;
}

// The toss, then the announcements of the files it received and of those
// that earlier runs kept.
int TossAndAnnounce(tRun& run) {
  if (RemoveLeftCounterCopy(run.Platform, run.Config->MsgIdFile)) {
    run.Log.Write(
        2, "Removed " + Quoted(ReplacementName(run.Config->MsgIdFile)) + ", left by a killed run");
  }
  tRunLists lists;
  // The toss keeps its announcements here before its journal goes.
  tPendingAnnounces pending(run.Platform, run.Log, run.Config->HomeDir + std::string(kPendingName));
  pending.Load();
  tAnnounceKeeper keeper(run, pending);
  lists.SetKeeper(&keeper);
  int exitCode = Toss(run, lists);
  if (lists.Complete()) {
    const int announced = Announce(run, lists, pending);
    if (exitCode == kExitOk) exitCode = announced;
  }
  return exitCode;
}

// The command word of the run (TOSS, SCAN, ...) handed to its command; its
// exit code. `configErrors`: the error lines logged about the configuration,
// before the semaphore was taken.
int DispatchCommand(tRun& run, uint32_t configErrors) {
  const std::string& command = run.Options.Command;
  if (command.empty()) {
    run.Platform.ConsoleWrite(UsageText());
  } else if (command == "TOSS") {
    return TossAndAnnounce(run);
  } else if (command == "HATCH") {
    return Hatch(run);
  } else if (command == "SCAN") {
    return Scan(run);
  } else if (command == "NEWFILESHATCH") {
    return NewFilesHatch(run);
  } else if (command == "MAINT") {
    return Maint(run);
  } else if (command == "PACK") {
    return PackCommand(run.Platform, run.Log, *run.Config, *run.Outbound, run.Stats);
  } else if (command == "CHECK") {
    // An event script must be able to tell errors of the configuration; the
    // removal of a stale semaphore is none. Message areas that cannot be used
    // are such errors too.
    const uint32_t areaErrors = CheckMessageAreas(run);
    return configErrors + areaErrors == 0 ? kExitOk : kExitConfigErrors;
  } else if (command == "STATUS") {
    return Status(run);
  }
  return kExitOk;
}

// STATUS and STATS only read: they run beside any other run, so they take
// no semaphore (and, without one, write no configuration back).
bool TakesSemaphore(const tRunOptions& options) {
  return options.Command != "STATUS" && options.Command != "STATS";
}

// A document for programs is the only thing on the console: no banner, no
// log lines.
bool WantsJson(const std::vector<std::string>& params) {
  for (const std::string& param : params) {
    if (UpperCase(param) == "--JSON") return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> ConfigCandidates(tPlatform& platform) {
  std::string name(kConfigName);
  std::vector<std::string> candidates = {name};
  std::string list = ".;" + platform.GetEnv("KV").value_or("") + ";c:\\fido";
  std::string_view rest = list;
  while (true) {
    size_t semi = rest.find(';');
    std::string_view entry = rest.substr(0, semi);
    // An empty entry stands for the root directory of the current drive.
    candidates.push_back(entry.empty() ? "\\" + name : JoinPath(entry, name));
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  return candidates;
}

std::string FindConfigFile(tPlatform& platform) {
  for (const std::string& candidate : ConfigCandidates(platform)) {
    std::optional<tFileInfo> info = platform.Stat(candidate);
    if (info && !info->IsDir) return candidate;
  }
  return std::string();
}

namespace {

// The result of opening the file for reading, the file closed again.
int16_t OpenRc(tPlatform& platform, const std::string& name) {
  std::unique_ptr<tFile> file;
  return platform.Open(name, omRead, file);
}

// The lines after "Could not locate config!": where the search looked, and
// how to give the file.
std::vector<std::string> ConfigNotLocatedLines(tPlatform& platform) {
  std::string looked = "  looked for";
  const char* separator = " ";
  bool denied = false;
  for (const std::string& candidate : ConfigCandidates(platform)) {
    looked += separator + candidate;
    separator = ", ";
    // A drive stands for a directory of the host, which the sysop may not guess.
    if (candidate.size() >= 2 && candidate[1] == ':') {
      looked += " (" + platform.HostPath(candidate) + ")";
    }
    // A file in a directory this user may not enter looks missing to the
    // search: say so, or the sysop looks for a file that is there.
    if (OpenRc(platform, candidate) == kErrAccessDenied) {
      looked += " (may not be read: " + ErrorWithText(kErrAccessDenied) + ")";
      denied = true;
    }
  }
  if (denied) {
    return {looked,
            "  hint: let the user who runs Kelvane enter that directory and read the file (its "
            "owner, group and mode), or give another file with -C<file>"};
  }
  const bool kvSet = !platform.GetEnv("KV").value_or("").empty();
  return {looked, std::string("  hint: give the file with -C<file>, or name its directory in the "
                              "environment variable KV") +
                      (kvSet ? "" : " (not set)") + "; several directories are separated by ;"};
}

// The lines after "Couldn't find ...!": why the file cannot be read.
std::vector<std::string> ConfigNotReadLines(tPlatform& platform, const std::string& name) {
  const std::string quoted = Quoted(name);
  std::optional<tFileInfo> info = platform.Stat(name);
  if (info && info->IsDir) {
    return {"  " + quoted + " is a directory, not a file",
            "  hint: give the file itself with -C<file>"};
  }
  // Open tells a file in a directory that may not be entered from one that
  // is not there, which the missing status does not.
  const int16_t rc = OpenRc(platform, name);
  if (rc == kErrFileNotFound || rc == kErrPathNotFound) {
    return {"  " + quoted + " does not exist",
            "  hint: correct the name given with -C, or give none to have kelvane.cfg searched"};
  }
  // Without its status the file may be there in a directory that may not
  // be entered.
  return {"  " + quoted + (info ? " is there but cannot be read: " : " cannot be reached: ") +
              ErrorWithText(rc),
          std::string("  hint: let the user who runs Kelvane ") +
              (info ? "read it" : "enter its directory and read it") +
              " (owner, group and mode), or give another file with -C<file>"};
}

}  // namespace

void Shutdown(tOwnedRun& run) {
  tPlatform& platform = run.Platform;
  // The figure of the start says what the host has; the two of the end,
  // before and after the run lets go of its memory, help only when debugging.
  const bool debug = run.Options.Debug;
  if (debug) PrintMemAvail(platform);
  if (run.Options.Debug) {
    platform.ConsoleWrite("<Return>\n");
    (void)platform.ConsoleReadLine();
  }
  run.Options.HatchDesc.clear();
  // Only a run that holds the semaphore writes the configuration back: any
  // other run may be racing one that does, and has changed nothing.
  if (run.ConfigOpen && run.BusyCreated) WriteBackConfig(run);
  run.ConfigOpen = false;
  ReleaseBusySemaphore(run);
  // Once a run has ended, a power cut loses nothing it did (but the log's
  // closing line, written after the sync so that a failure is logged).
  if (run.Config && run.Config->DiskSync != dsNone) {
    run.Log.Flush();
    (void)SyncToDisk(platform, run.Log, "a power cut may lose what this run did");
  }
  run.Log.CloseLog();
  run.Config.reset();
  run.Outbound.reset();
  if (debug) PrintMemAvail(platform);
}

int ConfigError(tOwnedRun& run, std::string_view message, const std::vector<std::string>& details) {
  run.Log.Write(1, message);
  for (const std::string& line : details) run.Log.Write(1, line);
  Shutdown(run);
  return kExitBadConfig;
}

int RunProgram(tPlatform& platform, const std::vector<std::string>& params) {
  // Asked for help or the version, the program says only that.
  if (params.size() == 1 && (params[0] == "--help" || params[0] == "-h")) {
    platform.ConsoleWrite(UsageText());
    return kExitOk;
  }
  if (params.size() == 1 && (params[0] == "--version" || params[0] == "-V")) {
    ConsoleLine(platform, std::string(kProductName) + std::string(kVersion));
    return kExitOk;
  }
  const bool json = WantsJson(params);
  if (!json) PrintMemAvail(platform);
  tOwnedRun run(platform);
  if (json) run.Log.MuteConsole();
  tDateTime now = platform.Now();
  platform.SeedRandom(((now.Hour * 60u + now.Min) * 60u + now.Sec) * 100u + now.Sec100);
  if (!json) ConsoleLine(platform, std::string(kProductName) + std::string(kVersion));
  run.Options.ConfigFile = FindConfigFile(platform);

  if (params.empty()) {
    platform.ConsoleWrite(UsageText());
    return kExitNoParams;
  }
  tClassifyResult classified = ClassifyParameters(params, EnvOf(platform), run.Options);
  if (!classified.Ok) {
    ConsoleLine(platform, "Unknown command \"" + classified.UnknownKey + "\"");
    platform.ConsoleWrite(UsageText());
    return kExitUnknownParam;
  }
  if (run.Options.ConfigFile.empty()) {
    ConsoleLine(platform, "Could not locate config!");
    for (const std::string& line : ConfigNotLocatedLines(platform)) ConsoleLine(platform, line);
    return kExitNoConfig;
  }
  // Opened, not only looked up: the lines below say why it cannot be read.
  if (std::unique_ptr<tFile> config;
      platform.Open(run.Options.ConfigFile, omRead, config) != kErrOk) {
    ConsoleLine(platform, "Couldn't find \"" + run.Options.ConfigFile + "\"!");
    for (const std::string& line : ConfigNotReadLines(platform, run.Options.ConfigFile)) {
      ConsoleLine(platform, line);
    }
    return kExitNoConfig;
  }
  if (!json) ConsoleLine(platform, "");

  run.Config = std::make_unique<tConfig>();
  run.ConfigOpen = true;
  tConfigFatal fatal;
  int rc = ReadConfiguration(platform, run.Options, run.Log, run.CfgFile, *run.Config, fatal);
  if (rc == kExitBadConfig) return ConfigError(run, fatal.Message, fatal.Details);
  if (rc != kExitOk) return rc;
  if (platform.Interrupted()) return EndForSignal(run);

  run.Outbound = MakeOutbound(run);
  if (!run.Outbound) {
    run.Log.Write(1, "Invalid outbound type!");
    Shutdown(run);
    return kExitBadOutbound;
  }
  const uint32_t configErrors = run.Log.ErrorLines();
  // What the log says from here on would run into the command's screen.
  if (!TakesSemaphore(run.Options)) run.Log.MuteConsole();
  // STATS only reads: it runs beside any other run, without the semaphore.
  if (run.Options.Command == "STATS") {
    const int stats = StatsCommand(run);
    Shutdown(run);
    return stats;
  }
  if (TakesSemaphore(run.Options) && !run.Config->StatsFile.empty()) run.Stats.Enable();
  if (int busy = TakesSemaphore(run.Options) ? TakeBusySemaphore(run) : kExitOk; busy != kExitOk) {
    Shutdown(run);
    return busy;
  }
  if (platform.Interrupted()) return EndForSignal(run);
  int exitCode = DispatchCommand(run, configErrors);
  // What the run did, once at its end; a lost day of figures is logged only.
  (void)WriteRunStats(platform, run.Log, run.Config->StatsFile, run.Stats);
  if (exitCode == kExitBreak) ConsoleLine(platform, "^C");
  Shutdown(run);
  // Every later run would end with 7 until a person steps in.
  if (run.BusyLeft && exitCode == kExitOk) exitCode = kExitBusyNotCreated;
  return exitCode;
}

}  // namespace kv
