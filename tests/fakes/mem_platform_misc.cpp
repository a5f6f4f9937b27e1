// Clock, environment, random numbers, console and commands of tMemPlatform.
#include "fakes/mem_platform.h"

namespace kv {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day comes last and January and February belong to the
  // year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero; y - 399 makes it round down, so yoe stays in 0 to 399 for
  // negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, from March: 0, 31, 61 and so on. For 1970-01-01 the parts are era 4,
  // yoe 369 and doy 306, which add up to 719468 and give day 0.
  unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out first, so that dividing by 365 gives the right year at the ends of
  // leap years too.
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

// Rounds down for negative values: -1 ms falls in second -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

tProcessState tMemPlatform::ProcessState(uint32_t pid) {
  if (pid == processId_) return psThisProgram;
  auto it = processes_.find(pid);
  return it == processes_.end() ? psGone : it->second;
}

int tMemPlatform::RunCommand(std::string_view cmdLine, const tCommandBounds& bounds) {
  commands_.emplace_back(cmdLine);
  const int code = handler_ ? handler_(cmdLine, *this) : 0;
  // A negative code is returned as it is, without asking KeepGoing.
  if (code >= 0 && bounds.KeepGoing && !bounds.KeepGoing()) return kCommandStopped;
  return code;
}

tDateTime tMemPlatform::Now() {
  tDateTime dt = ToLocal(FloorDiv(nowMs_, 1000));
  dt.Sec100 = static_cast<uint16_t>((nowMs_ - FloorDiv(nowMs_, 1000) * 1000) / 10);
  return dt;
}

int64_t tMemPlatform::UnixNow() { return FloorDiv(nowMs_, 1000); }

tDateTime tMemPlatform::ToLocal(int64_t unixTime) {
  unixTime += utcOffsetSec_;
  int64_t days = FloorDiv(unixTime, 86400);
  int64_t secs = unixTime - days * 86400;
  int64_t y;
  unsigned m;
  unsigned d;
  CivilFromDays(days, y, m, d);
  tDateTime dt;
  dt.Year = static_cast<uint16_t>(y);
  dt.Month = static_cast<uint16_t>(m);
  dt.Day = static_cast<uint16_t>(d);
  // days % 7 runs from -6 to 6 and + 11 makes it positive: day 0 gives 4, day -1 gives 3.
  dt.DayOfWeek = static_cast<uint16_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  dt.Hour = static_cast<uint16_t>(secs / 3600);
  dt.Min = static_cast<uint16_t>(secs / 60 % 60);
  dt.Sec = static_cast<uint16_t>(secs % 60);
  return dt;
}

// Reads whole seconds only; Sec100 and DayOfWeek play no part.
int64_t tMemPlatform::FromLocal(const tDateTime& local) {
  return DaysFromCivil(local.Year, local.Month, local.Day) * 86400 + local.Hour * 3600 +
         local.Min * 60 + local.Sec - utcOffsetSec_;
}

void tMemPlatform::SleepMs(uint32_t ms) {
  nowMs_ += ms;
  sleptMs_ += ms;
}

std::optional<std::string> tMemPlatform::GetEnv(std::string_view name) {
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

void tMemPlatform::SetEnv(std::string_view name, std::string_view value) {
  env_[std::string(name)] = std::string(value);
}

void tMemPlatform::UnsetEnv(std::string_view name) {
  auto it = env_.find(name);
  if (it != env_.end()) env_.erase(it);
}

void tMemPlatform::SeedRandom(uint32_t seed) { random_.seed(seed); }

uint32_t tMemPlatform::Random(uint32_t range) {
  if (range == 0) return 0;
  // Scales a 32-bit draw to 0 .. range - 1: with range 6 a draw of 0x80000000 gives 3.
  return static_cast<uint32_t>((static_cast<uint64_t>(random_()) * range) >> 32);
}

// The view points into stopSignal_, so a later Interrupt() may invalidate it.
std::string_view tMemPlatform::Interruption() {
  ++stopQueries_;
  if (stopSignal_.empty() || stopQueries_ <= stopAfter_) return {};
  return stopSignal_;
}

// An empty result means either an empty line or no input left.
std::string tMemPlatform::ConsoleReadLine() {
  if (input_.empty()) return {};
  std::string line = std::move(input_.front());
  input_.pop_front();
  return line;
}

}  // namespace kv
