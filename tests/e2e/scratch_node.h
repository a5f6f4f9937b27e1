// A scratch node for end-to-end tests: a fresh directory that is drive C:
// of the run (KV_DRIVE_C), a configuration written into it, and the built
// kelvane binary run there with a clean environment.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kv::test {

struct tRunResult {
  int ExitCode = -1;
  std::string Console;  // standard output and standard error
};

class tScratchNode {
 public:
  tScratchNode();
  ~tScratchNode();

  // The directory that C:\ maps to.
  [[nodiscard]] const std::filesystem::path& Root() const { return root_; }
  // Host path of a path below the root ("fido/kelvane.cfg").
  [[nodiscard]] std::filesystem::path At(const std::string& relative) const {
    return root_ / relative;
  }
  void Write(const std::string& relative, const std::string& content) const;
  [[nodiscard]] std::string Read(const std::string& relative) const;
  [[nodiscard]] bool Exists(const std::string& relative) const;

  // Makes the directory `relative` a symbolic link to a fresh directory on
  // the tmpfs /dev/shm, removed with the node, so that it lies on another
  // file system than the rest; false when there is no such tmpfs.
  [[nodiscard]] bool OnTmpfs(const std::string& relative) const;

  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  // A command line that runs kelvane, as "timeout -s TERM 1" does.
  void SetLauncher(const std::string& launcher) { launcher_ = launcher; }

  // Runs kelvane with the parameters in the directory `cwd` (relative to the
  // root), feeding `input` to standard input.
  tRunResult Run(const std::vector<std::string>& params, const std::string& cwd = "fido",
                 const std::string& input = "") const;

 private:
  std::filesystem::path root_;
  mutable std::vector<std::filesystem::path> tmpfsDirs_;
  std::map<std::string, std::string> env_;
  std::string launcher_;
};

// The name of this host, as a run writes it into its busy semaphore.
[[nodiscard]] std::string ThisHost();
// The id of a process that has ended.
[[nodiscard]] int DeadProcess();

// Whether a program is on the PATH: tests of a real peer are skipped without it.
[[nodiscard]] bool HaveProgram(const char* name);
// What a shell command writes to its standard output.
[[nodiscard]] std::string CommandOutput(const std::string& command);

// A file of the source tree, by its path relative to the tree's top.
[[nodiscard]] std::string ReadSource(const std::string& relative);
// The sample configuration of examples/node.
[[nodiscard]] std::string SampleConfig();
// What the sample configuration needs besides the directories that CHECK
// creates, as a sysop puts it there before the first CHECK: the *.MSG
// message area directories (CREATEDIRS does not make them) and the uplink's
// area list (the sample's, examples/node/HUBAREAS.LST).
void PlaceSampleNeeds(const tScratchNode& node);
// The text with the first line that starts with `prefix` replaced by
// `replacement` (removed when the replacement is empty).
[[nodiscard]] std::string ReplaceLine(const std::string& text, const std::string& prefix,
                                      const std::string& replacement);
// The text with every `from` replaced by `to`.
[[nodiscard]] std::string ReplaceAll(std::string text, const std::string& from,
                                     const std::string& to);
// The shell command that systemd runs for the service `unit` of
// examples/systemd on a node whose root stands for /srv (the hook installed
// as fido/bin/kelvane-hook): in the unit's WorkingDirectory=, with only its
// Environment= lines and `env`, its ExecStart=, both outputs to standard
// output and "status N" at the end. Empty when the unit lacks one of them.
[[nodiscard]] std::string ServiceCommand(const tScratchNode& node, const std::string& unit,
                                         const std::string& env);
// CR LF line ends to LF, for comparing texts.
[[nodiscard]] std::string Unix(const std::string& text);
// The lines of a text file (CR LF or LF).
[[nodiscard]] std::vector<std::string> Lines(const std::string& text);

}  // namespace kv::test

namespace kv::test {

// One line of a log file: its mark and its text after the time and the
// program ID.
struct tLogLine {
  char Mark = 0;
  std::string Text;
  bool operator==(const tLogLine&) const = default;
};
[[nodiscard]] std::vector<tLogLine> LogLines(const std::string& logText);

}  // namespace kv::test
