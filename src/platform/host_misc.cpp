// Processes, clock, environment, random numbers, memory and console of the
// POSIX host.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/host_internal.h"
#include "platform/host_platform.h"

extern char** environ;

namespace kv {

namespace {

tDateTime FromTm(const struct tm& tm) {
  tDateTime dt;
  dt.Year = static_cast<uint16_t>(tm.tm_year + 1900);
  dt.Month = static_cast<uint16_t>(tm.tm_mon + 1);
  dt.Day = static_cast<uint16_t>(tm.tm_mday);
  dt.DayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  dt.Hour = static_cast<uint16_t>(tm.tm_hour);
  dt.Min = static_cast<uint16_t>(tm.tm_min);
  dt.Sec = static_cast<uint16_t>(tm.tm_sec);
  return dt;
}

// MemAvailable counts what the kernel can hand out without swapping,
// which is closer to DOS's free memory than the merely unused pages.
std::optional<uint64_t> MemInfoAvailable() {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (f == nullptr) return std::nullopt;
  char line[256];
  std::optional<uint64_t> kb;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long value = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
      kb = value;
      break;
    }
  }
  std::fclose(f);
  if (!kb) return std::nullopt;
  return *kb * 1024;
}

// The signal that asked the run to stop, 0 while none has come, and when it
// came. Only the handler writes them.
volatile sig_atomic_t gStopSignal = 0;
// The process group of the command that runs now, 0 while none does: a run
// ended by a second signal takes it along.
volatile sig_atomic_t gCommandGroup = 0;
struct timespec gStopSignalAt;
bool gStopHandlersInstalled = false;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// timeout(1) sends its signal to the program and then to the program's whole
// process group, so one request arrives twice within microseconds. The same
// signal again within this time is the same request.
constexpr long kSameRequestMs = 1000;

bool SameRequest(int sig) {
  if (sig != gStopSignal) return false;
  struct timespec now;
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
  long elapsedMs = static_cast<long>(now.tv_sec - gStopSignalAt.tv_sec) * 1000 +
                   (now.tv_nsec - gStopSignalAt.tv_nsec) / 1000000;
  return elapsedMs < kSameRequestMs;
}

// The first signal is only noted: the run stops at its next safe point and
// ends in order. A second one means the sysop will not wait for that.
void OnStopSignal(int sig) {
  if (gStopSignal == 0) {
    (void)clock_gettime(CLOCK_MONOTONIC, &gStopSignalAt);
    gStopSignal = sig;
    return;
  }
  if (SameRequest(sig)) return;
  static const char kText[] = "^C\n";
  ssize_t ignored = write(STDOUT_FILENO, kText, sizeof kText - 1);
  (void)ignored;
  if (gCommandGroup > 0) (void)kill(-gCommandGroup, SIGKILL);
  _exit(255);
}

// With `restart`, calls that a signal interrupts resume (file I/O, waiting
// for an archiver); without, a console read returns so the run can stop.
void SetStopHandlers(bool restart) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnStopSignal;
  sa.sa_flags = restart ? SA_RESTART : 0;
  // One handler at a time, so two signals close together count as two.
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kStopSignals) sigaction(sig, &sa, nullptr);
}

}  // namespace

tHostPlatform::tHostPlatform()
    : random_(static_cast<uint32_t>(std::time(nullptr))),
      uniqueNames_(static_cast<uint32_t>(std::time(nullptr)) ^
                   (static_cast<uint32_t>(getpid()) << 16)),
      consoleIsTerminal_(isatty(STDOUT_FILENO) != 0) {}

namespace {

// After a stop the command's group gets SIGTERM, so that an archiver can
// remove its temporary files, and this long to end before SIGKILL.
constexpr auto kStopGrace = std::chrono::seconds(2);
// The waits between two looks at a running command grow up to this.
constexpr auto kLongestPoll = std::chrono::milliseconds(20);

// Ends the command's process group: SIGTERM (and SIGCONT, for a member that
// stopped on a terminal read), then after the grace SIGKILL, which also
// takes what the command left running in its group.
void StopGroup(pid_t pid) {
  (void)kill(-pid, SIGTERM);
  (void)kill(-pid, SIGCONT);
  const auto until = std::chrono::steady_clock::now() + kStopGrace;
  int status = 0;
  bool reaped = false;
  while (!reaped && std::chrono::steady_clock::now() < until) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    reaped = got == pid || (got < 0 && errno != EINTR);
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  (void)kill(-pid, SIGKILL);
  while (!reaped && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int tHostPlatform::RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) {
  // What the command prints comes after what the run printed before it.
  std::fflush(stdout);
  std::string cmd(cmdLine);
  const char* comspec = std::getenv("COMSPEC");
  bool named = comspec != nullptr && *comspec != '\0';
  // A named interpreter may be a system path (drive letter, backslashes) or a
  // bare name to be found on PATH.
  std::string shell = named ? MapHostPath(comspec) : "/bin/sh";
  std::string flag = named ? "/C" : "-c";
  char* argv[] = {shell.data(), flag.data(), cmd.data(), nullptr};
  // The run ignores SIGPIPE; an archiver's own pipes want the default back.
  // A group of its own, so that a stop reaches all the command started; no
  // standard input, so that a question (an unpacker's "replace?") never
  // waits for an answer nobody gives.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return -1;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attr);
    return -1;
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  (void)posix_spawnattr_setsigdefault(&attr, &defaults);
  (void)posix_spawnattr_setpgroup(&attr, 0);
  (void)posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  (void)posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int spawned = posix_spawnp(&pid, shell.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return -1;
  gCommandGroup = pid;
  const auto start = std::chrono::steady_clock::now();
  auto poll = std::chrono::milliseconds(1);
  int status = 0;
  int result = -1;
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      if (WIFEXITED(status)) result = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
      break;
    }
    if (got < 0 && errno != EINTR) break;
    const bool late = bounds.TimeoutSeconds != 0 && std::chrono::steady_clock::now() - start >=
                                                        std::chrono::seconds(bounds.TimeoutSeconds);
    if (late || (bounds.KeepGoing && !bounds.KeepGoing())) {
      StopGroup(pid);
      result = late ? kCommandTimedOut : kCommandStopped;
      break;
    }
    std::this_thread::sleep_for(poll);
    poll = std::min(poll * 2, kLongestPoll);
  }
  gCommandGroup = 0;
  return result;
}

namespace {

// The first line of a small file under /proc; nullopt when it cannot be read.
std::optional<std::string> ProcLine(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return std::nullopt;
  char buf[512];
  bool got = std::fgets(buf, sizeof buf, file) != nullptr;
  std::fclose(file);
  if (!got) return std::nullopt;
  std::string line(buf);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

uint32_t tHostPlatform::ProcessId() { return static_cast<uint32_t>(getpid()); }

std::string tHostPlatform::HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

tProcessState tHostPlatform::ProcessState(uint32_t pid) {
  if (pid == 0 || pid > static_cast<uint32_t>(INT32_MAX)) return psGone;
  if (pid == ProcessId()) return psThisProgram;
  // EPERM: the process is there, only owned by someone else.
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return psGone;
  const std::string proc = "/proc/" + std::to_string(pid);
  // A zombie has ended; it only waits for its parent to notice.
  if (std::optional<std::string> stat = ProcLine(proc + "/stat")) {
    size_t close = stat->rfind(')');
    if (close != std::string::npos && stat->compare(close, 3, ") Z") == 0) return psGone;
  }
  // Where the host shows the program name, a pid that another program has
  // been given since does not count.
  std::optional<std::string> theirs = ProcLine(proc + "/comm");
  std::optional<std::string> ours = ProcLine("/proc/self/comm");
  if (!theirs || !ours) return psThisProgram;
  return *theirs == *ours ? psThisProgram : psOtherProgram;
}

tDateTime tHostPlatform::Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Every log line asks; the local time of a second is worked out once.
  if (ts.tv_sec != nowSecond_ || !nowKnown_) {
    struct tm tm;
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    now_ = FromTm(tm);
    nowSecond_ = ts.tv_sec;
    nowKnown_ = true;
  }
  tDateTime dt = now_;
  dt.Sec100 = static_cast<uint16_t>(ts.tv_nsec / 10000000);
  return dt;
}

int64_t tHostPlatform::UnixNow() { return static_cast<int64_t>(std::time(nullptr)); }

tDateTime tHostPlatform::ToLocal(int64_t unixTime) {
  time_t secs = static_cast<time_t>(unixTime);
  struct tm tm;
  if (localtime_r(&secs, &tm) == nullptr) return {};
  return FromTm(tm);
}

int64_t tHostPlatform::FromLocal(const tDateTime& local) {
  struct tm tm {};
  tm.tm_year = local.Year - 1900;
  tm.tm_mon = local.Month - 1;
  tm.tm_mday = local.Day;
  tm.tm_hour = local.Hour;
  tm.tm_min = local.Min;
  tm.tm_sec = local.Sec;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

void tHostPlatform::SleepMs(uint32_t ms) {
  struct timespec left;
  left.tv_sec = ms / 1000;
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::optional<std::string> tHostPlatform::GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void tHostPlatform::SeedRandom(uint32_t seed) { random_.seed(seed); }

uint32_t tHostPlatform::Random(uint32_t range) {
  if (range == 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(random_()) * range) >> 32);
}

uint64_t tHostPlatform::MemAvail() {
  if (std::optional<uint64_t> avail = MemInfoAvailable()) return *avail;
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void tHostPlatform::ConsoleWrite(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // A terminal sees each line as it is complete; a pipe or file (an event
  // script) gets the output in blocks, and all of it by the end of the run.
  if (consoleIsTerminal_ && text.find('\n') != std::string_view::npos) std::fflush(stdout);
}

std::string tHostPlatform::ConsoleReadLine() {
  std::fflush(stdout);
  std::string line;
  // A run asked to stop does not wait for an answer; one asked while waiting
  // gets the line typed so far.
  if (gStopSignal != 0) return line;
  if (gStopHandlersInstalled) SetStopHandlers(false);
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
  if (gStopHandlersInstalled) SetStopHandlers(true);
  if (std::ferror(stdin)) std::clearerr(stdin);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string_view tHostPlatform::Interruption() {
  switch (gStopSignal) {
    case 0:
      return {};
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

std::unique_ptr<tPlatform> MakeHostPlatform() { return std::make_unique<tHostPlatform>(); }

void InstallBreakHandler() {
  SetStopHandlers(true);
  // An event script that pipes the console into a program which ends early
  // (`kelvane TOSS | head`) must not kill the run halfway with the semaphore
  // left behind: the console output is lost, the run goes on.
  signal(SIGPIPE, SIG_IGN);
  gStopHandlersInstalled = true;
}

}  // namespace kv
