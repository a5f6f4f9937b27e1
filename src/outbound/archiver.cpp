#include "outbound/archiver.h"

#include "util/strings.h"

namespace kv {

namespace {

// A word for the shell that stands for exactly this text: single quotes, with
// each quote inside written as '\''.
std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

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
  cmdLine = BuildCommandLine(platform, entry.CmdLine, archive, targetDir, false);
  int code = RunArchiver(platform, cmdLine);
  if (code >= 0) platform.ConsoleWrite("Exitcode " + IntToStr(code) + "\n");
  return code;
}

}  // namespace

std::string BuildCommandLine(tPlatform& platform, std::string_view tmpl, std::string_view archive,
                             std::string_view second, bool isPacker) {
  const char secondLetter = isPacker ? 'F' : 'D';
  std::string out;
  // One pass from the left: what a placeholder inserts is never scanned, so
  // a "%" inside a path or a variable's value stays text.
  size_t i = 0;
  while (i < tmpl.size()) {
    char c = tmpl[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    char next = i + 1 < tmpl.size() ? tmpl[i + 1] : '\0';
    if (next == 'A' || next == secondLetter) {
      out += ShellQuote(platform.HostPath(next == 'A' ? archive : second));
      i += 2;
    } else if (!isPacker) {
      out += c;
      ++i;
    } else {
      size_t close = tmpl.find('%', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // a lone "%" is dropped
        continue;
      }
      std::string_view name = tmpl.substr(i + 1, close - i - 1);
      if (!name.empty()) out += platform.GetEnv(UpperCase(name)).value_or("");
      i = close + 1;
    }
  }
  return Cut(out, kCmdLineMax);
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
