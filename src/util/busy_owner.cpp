#include "util/busy_owner.h"

namespace kv {

std::string BusyOwnerLine(tPlatform& platform) {
  return "Kelvane " + std::to_string(platform.ProcessId()) + " " + platform.HostName() + "\r\n";
}

std::optional<uint32_t> ProcessIdOf(std::string_view digits) {
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  if (pid == 0 || pid > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(pid);
}

std::optional<uint32_t> BusyOwner(tPlatform& platform, std::string_view content) {
  constexpr std::string_view kProgram = "Kelvane ";
  if (content.size() >= 2 && content.substr(content.size() - 2) == "\r\n") {
    content.remove_suffix(2);
  }
  if (!content.starts_with(kProgram)) return std::nullopt;
  content.remove_prefix(kProgram.size());
  size_t blank = content.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::optional<uint32_t> pid = ProcessIdOf(content.substr(0, blank));
  if (!pid) return std::nullopt;
  const std::string host = platform.HostName();
  if (host.empty() || content.substr(blank + 1) != host) return std::nullopt;
  return pid;
}

std::optional<uint32_t> StaleBusyOwner(tPlatform& platform, std::string_view content) {
  std::optional<uint32_t> owner = BusyOwner(platform, content);
  if (!owner) return std::nullopt;
  // No semaphore of this process exists yet: one naming it is an old one.
  if (*owner == platform.ProcessId()) return owner;
  if (platform.ProcessState(*owner) == psThisProgram) return std::nullopt;
  return owner;
}

}  // namespace kv
