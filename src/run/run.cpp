#include "run/run.h"

#include "announce/announce.h"
#include "config/read_config.h"
#include "filefix/scan.h"
#include "hatch/hatch.h"
#include "hatch/new_files_hatch.h"
#include "maint/maint.h"
#include "outbound/pack.h"
#include "outbound/binkley.h"
#include "outbound/fd_outbound.h"
#include "platform/dos_path.h"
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

// Creates the semaphore in one step, so two runs started at the same moment
// cannot both take it. 0, or the exit code to end with.
int TakeBusySemaphore(tOwnedRun& run) {
  std::string path = run.BusyPath();
  std::unique_ptr<tFile> file;
  int16_t rc = run.Platform.Open(path, omCreateNew, file);
  if (rc == kErrFileExists) {
    // Shown on the console also when the log does not echo its lines there.
    std::string message = std::string(kBusyName) + " found - aborting";
    if (!run.Log.EchoesToConsole(1)) ConsoleLine(run.Platform, message);
    run.Log.Write(1, message);
    return kExitBusy;
  }
  if (rc != kErrOk || file->Close() != kErrOk) {
    run.Log.Write(1, "Couldn't create " + path + "!");
    return kExitBusy;
  }
  run.BusyCreated = true;
  return kExitOk;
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

// The toss, then the announcements of the files it received.
int TossAndAnnounce(tRun& run) {
  tRunLists lists;
  int exitCode = Toss(run, lists);
  if (lists.Complete()) {
    AnnounceEchomail(run, lists);
    AnnounceNetmail(run, lists);
  }
  return exitCode;
}

// The exit code of the command.
int RunCommand(tRun& run) {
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
    return PackCommand(run);
  } else if (command == "CHECK") {
    // Nothing but the configuration has been read: every error logged so
    // far is about it, and an event script must be able to tell.
    return run.Log.ErrorLines() == 0 ? kExitOk : kExitConfigErrors;
  }
  return kExitOk;
}

}  // namespace

std::string tOwnedRun::BusyPath() const { return JoinPath(Config->FlagDir, kBusyName); }

std::string FindConfigFile(tPlatform& platform) {
  auto isFile = [&platform](const std::string& path) {
    std::optional<tFileInfo> info = platform.Stat(path);
    return info && !info->IsDir;
  };
  std::string name(kConfigName);
  if (isFile(name)) return name;
  std::string list = ".;" + platform.GetEnv("KV").value_or("") + ";c:\\fido";
  std::string_view rest = list;
  while (true) {
    size_t semi = rest.find(';');
    std::string_view entry = rest.substr(0, semi);
    // An empty entry stands for the root directory of the current drive.
    std::string candidate = entry.empty() ? "\\" + name : JoinPath(entry, name);
    if (isFile(candidate)) return candidate;
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  return std::string();
}

void Shutdown(tOwnedRun& run) {
  tPlatform& platform = run.Platform;
  PrintMemAvail(platform);
  if (run.Options.Debug) {
    platform.ConsoleWrite("<Return>\n");
    (void)platform.ConsoleReadLine();
  }
  run.Options.HatchDesc.clear();
  // Only a run that holds the semaphore writes the configuration back: any
  // other run may be racing one that does, and has changed nothing.
  if (run.ConfigOpen && run.BusyCreated) WriteBackConfig(run);
  run.ConfigOpen = false;
  if (run.BusyCreated) {
    if (!DeleteFile(platform, run.BusyPath())) {
      run.Log.Write(1, "Couldn't delete " + run.BusyPath());
    }
    run.BusyCreated = false;
  }
  run.Log.CloseLog();
  run.Config.reset();
  run.Outbound.reset();
  PrintMemAvail(platform);
}

int ConfigError(tOwnedRun& run, std::string_view message) {
  run.Log.Write(1, message);
  Shutdown(run);
  return kExitBadConfig;
}

int RunProgram(tPlatform& platform, const std::vector<std::string>& params) {
  PrintMemAvail(platform);
  tOwnedRun run(platform);
  tDateTime now = platform.Now();
  platform.SeedRandom(((now.Hour * 60u + now.Min) * 60u + now.Sec) * 100u + now.Sec100);
  ConsoleLine(platform, std::string(kProductName) + std::string(kVersion));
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
    return kExitNoConfig;
  }
  if (!FileExists(platform, run.Options.ConfigFile)) {
    ConsoleLine(platform, "Couldn't find \"" + run.Options.ConfigFile + "\"!");
    return kExitNoConfig;
  }
  ConsoleLine(platform, "");

  run.Config = std::make_unique<tConfig>();
  run.ConfigOpen = true;
  std::string fatal;
  int rc = ReadConfiguration(platform, run.Options, run.Log, run.CfgFile, *run.Config, fatal);
  if (rc == kExitBadConfig) return ConfigError(run, fatal);
  if (rc != kExitOk) return rc;
  if (platform.Interrupted()) return EndForSignal(run);

  run.Outbound = MakeOutbound(run);
  if (!run.Outbound) {
    run.Log.Write(1, "Invalid outbound type!");
    Shutdown(run);
    return kExitBadOutbound;
  }
  if (int busy = TakeBusySemaphore(run); busy != kExitOk) {
    Shutdown(run);
    return busy;
  }
  if (platform.Interrupted()) return EndForSignal(run);
  int exitCode = RunCommand(run);
  if (exitCode == kExitBreak) ConsoleLine(platform, "^C");
  Shutdown(run);
  return exitCode;
}

}  // namespace kv
