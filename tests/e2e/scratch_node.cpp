/*
 * Builds a throwaway directory tree that stands in for drive C, runs the program under test in it
 * through the shell, and hands back its console text and exit code. A test fills the tree with
 * Write, calls Run, then looks at the outcome with Read and Exists. The environment and launcher
 * set on the node go into the command line of each later Run, and the destructor removes the tree.
 * The free functions prepare sample configurations and cut texts and logs into comparable lines.
 */
#include "e2e/scratch_node.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kv::test {
namespace {

// Inside single quotes the shell takes everything literally but the quote itself, so that one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

tScratchNode::tScratchNode() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  char* made = mkdtemp(buf.data());
  root_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path(pattern);
  std::filesystem::create_directories(root_ / "fido");
  // The *.MSG areas of the sample configuration, which a sysop makes when
  // setting up: no run makes *.MSG areas, and CHECK reports them missing.
  for (const char* area : {"netmail", "files", "sysop"}) {
    std::filesystem::create_directories(root_ / "fido" / "mail" / area);
  }
  env_["KV_DRIVE_C"] = root_.string();
}

tScratchNode::~tScratchNode() {
  // The error_code overload keeps a failed removal from throwing out of the destructor. remove_all
  // deletes a symlink but not its target, hence the separate pass over tmpfsDirs_.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
  for (const std::filesystem::path& dir : tmpfsDirs_) std::filesystem::remove_all(dir, ec);
}

// Puts a symlink to a new /dev/shm directory at the given path, so that the node spans two file
// systems. Whatever stood there is deleted. Returns false if /dev/shm is absent or on the same
// device as the root.
bool tScratchNode::OnTmpfs(const std::string& relative) const {
  struct stat tmpfs {};
  struct stat here {};
  if (stat("/dev/shm", &tmpfs) != 0 || stat(root_.c_str(), &here) != 0 ||
      tmpfs.st_dev == here.st_dev) {
    return false;
  }
  std::string pattern = "/dev/shm/kv-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  // Recorded before the link is made, so the destructor removes the directory even if linking
  // fails.
  tmpfsDirs_.emplace_back(pattern);
  std::error_code ec;
  std::filesystem::remove_all(At(relative), ec);
  std::filesystem::create_directories(At(relative).parent_path());
  std::filesystem::create_directory_symlink(pattern, At(relative), ec);
  return !ec;
}

void tScratchNode::Write(const std::string& relative, const std::string& content) const {
  std::filesystem::path path = At(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened reads as "", just like an empty one; Exists tells them apart.
std::string tScratchNode::Read(const std::string& relative) const {
  std::ifstream in(At(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool tScratchNode::Exists(const std::string& relative) const {
  return std::filesystem::exists(At(relative));
}

tRunResult tScratchNode::Run(const std::vector<std::string>& params, const std::string& cwd,
                             const std::string& input) const {
  std::string inputFile = (root_ / ".stdin").string();
  {
    std::ofstream in(inputFile, std::ios::binary | std::ios::trunc);
    in << input;
  }
  // env -i keeps the tester's own variables out: the program gets just this PATH and the pairs in
  // env_.
  std::string cmd = "cd " + ShellQuote((root_ / cwd).string()) + " && env -i PATH=/usr/bin:/bin";
  for (const auto& [name, value] : env_) cmd += " " + ShellQuote(name + "=" + value);
  // Left unquoted so that the shell splits it into words; the program and its parameters follow as
  // the launcher's arguments.
  if (!launcher_.empty()) cmd += " " + launcher_;
  // Another build of the program can stand in, to compare two versions.
  const char* binary = std::getenv("KV_TEST_BINARY");
  cmd += " " + ShellQuote(binary != nullptr ? binary : KV_BINARY);
  for (const std::string& param : params) cmd += " " + ShellQuote(param);
  cmd += " < " + ShellQuote(inputFile) + " 2>&1";

  tRunResult result;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.Console.append(chunk, got);
  int status = pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::filesystem::remove(inputFile);
  return result;
}

std::string ThisHost() {
  // One byte more than gethostname may fill, so a truncated name still ends in NUL.
  char name[256] = {};
  (void)gethostname(name, sizeof name - 1);
  return name;
}

// Returns the ID of a process that has ended. Without the waitpid it would linger as a zombie and
// its ID would still count as in use.
int DeadProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  (void)waitpid(pid, &status, 0);
  return pid;
}

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Takes standard output alone and drops the exit status, which is why ServiceCommand echoes the
// status as text.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    pclose(pipe);
  }
  return out;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SampleConfig() { return ReadSource("examples/node/kelvane.cfg"); }

void PlaceSampleNeeds(const tScratchNode& node) {
  for (const char* dir : {"fido/MAIL/NETMAIL", "fido/MAIL/FILES", "fido/MAIL/SYSOP"}) {
    std::filesystem::create_directories(node.At(dir));
  }
  node.Write("fido/HUBAREAS.LST", ReadSource("examples/node/HUBAREAS.LST"));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Searching resumes behind the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty, or the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string ServiceCommand(const tScratchNode& node, const std::string& unit,
                           const std::string& env) {
  const std::string text =
      ReplaceAll(ReadSource("examples/systemd/" + unit), "/srv", node.Root().string());
  std::string cwd;
  std::string environment = env;
  std::string exec;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("WorkingDirectory=", 0) == 0) cwd = line.substr(17);
    if (line.rfind("Environment=", 0) == 0) environment += " '" + line.substr(12) + "'";
    if (line.rfind("ExecStart=", 0) == 0) exec = line.substr(10);
  }
  if (cwd.empty() || exec.empty()) return "";
  return "cd '" + cwd + "' && env -i " + environment + " " + exec + " 2>&1; echo \"status $?\"";
}

// Replaces just the first line starting with the prefix. An empty replacement drops that line, and
// one containing \n puts in several.
std::string ReplaceLine(const std::string& text, const std::string& prefix,
                        const std::string& replacement) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  bool done = false;
  while (std::getline(in, line)) {
    if (!done && line.rfind(prefix, 0) == 0) {
      done = true;
      if (!replacement.empty()) out += replacement + "\n";
      continue;
    }
    out += line + "\n";
  }
  return out;
}

std::string Unix(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only directly before an LF; a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(Unix(text));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace kv::test

namespace kv::test {

std::vector<tLogLine> LogLines(const std::string& logText) {
  // "+ 05 Jan 09:07:03 KELVANE text": mark, date, time and ID take 26 bytes.
  constexpr size_t kPrefix = 26;
  std::vector<tLogLine> lines;
  for (const std::string& line : Lines(logText)) {
    // Skips the empty lines written after a run's end line, so the last element is a real entry.
    if (line.size() < kPrefix) continue;
    lines.push_back({line[0], line.substr(kPrefix)});
  }
  return lines;
}

}  // namespace kv::test
