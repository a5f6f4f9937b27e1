// A configuration read from text on the in-memory host, with its log.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_file.h"
#include "context/log.h"
#include "context/run_options.h"
#include "fakes/mem_platform.h"

namespace kv::test {

// The sections of a small valid configuration, by name; a test replaces the
// ones it is about. GENERAL uses POSIX paths below /fido.
std::map<std::string, std::string> BaseSections();

struct tReadOutcome {
  int ExitCode = 0;
  std::string Fatal;
  std::vector<std::string> FatalDetails;  // where the fatal error stands, what to do
  std::vector<std::string> Log;           // texts of the log lines after the begin line
  // Texts of the level-1 messages, without the lines that follow each (those
  // that start with two blanks: where it stands, what to do).
  std::vector<std::string> Errors;
};

class tConfigWorld {
 public:
  tConfigWorld() : log_(platform_), file_(platform_) {}

  // Writes /fido/kelvane.cfg from the sections (in the usual order) and reads
  // it for the command (CHECK reads it with its further checks).
  tReadOutcome Read(const std::map<std::string, std::string>& sections, bool debug = false,
                    const std::string& command = "");

  tMemPlatform& Platform() { return platform_; }
  tConfig& Config() { return config_; }
  tConfigFile& File() { return file_; }
  // The first file area with that tag, or nullptr.
  tFileArea* Area(const std::string& tag);
  tUser* User(const std::string& name);

 private:
  tMemPlatform platform_;
  tLog log_;
  tConfigFile file_;
  tConfig config_;
};

}  // namespace kv::test
