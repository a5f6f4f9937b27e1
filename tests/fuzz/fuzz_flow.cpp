// Fuzz target: flow files of any bytes, as a mailer or a sysop may leave
// them. Every path they still queue is reported as not sent, and queueing a
// file keeps what was there and queues it.
//
// Input: one byte of settings, then the flow file text; a NUL splits it into
// the text of two flow files of neighbouring flavours.
//   bits 0-1 the flavour of the (first) flow file: f, c, d, h
//   bits 2-3 the link's mail flavour (where the new file is queued)
//   bits 4-5 how the mailer is to treat the new file: plain, delete, truncate
//   bits 6-7 the link: in the main zone, a point, another zone, another domain
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "fakes/mem_platform.h"
#include "outbound/binkley.h"
#include "util/address.h"
#include "util/files.h"

namespace {

constexpr std::string_view kFlavours = "fcdh";
constexpr std::string_view kNewFile = "C:\\FILES\\NEW.ZIP";

// The flow path of the link with another flavour letter.
std::string WithFlavour(std::string flow, char flavour) {
  flow[flow.size() - 3] = flavour;
  return flow;
}

// The path a flow file line queues; empty for a line the mailer has done.
std::string_view QueuedPath(std::string_view line) {
  if (!line.empty() && line[0] == '~') return {};
  if (!line.empty() && (line[0] == '#' || line[0] == '^')) line.remove_prefix(1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t nul = text.find('\0');
  const std::string_view second = nul == std::string_view::npos ? "" : text.substr(nul + 1);
  const std::string_view parts[2] = {text.substr(0, nul), second};

  kv::tMemPlatform platform;
  (void)platform.MakeDirs("C:\\LOG");
  (void)platform.MakeDirs("C:\\FIDO\\OUT");
  kv::tLog log(platform);
  (void)log.OpenLog("C:\\LOG\\KV.LOG", "KELVANE", "fuzz");
  kv::tConfig config;
  config.Domains = {{"othernet", "othr"}};
  kv::tBTOutbound outbound(platform, config, log, "C:\\FIDO\\OUT",
                           kv::ParseAddress("2:241/1@fidonet"));
  kv::tUser link;
  link.Name = "Link";
  constexpr std::string_view kLinks[] = {"2:240/5", "2:240/5.3", "1:123/45", "3:10/1.2@othernet"};
  link.Addr = kv::ParseAddress(kLinks[(flags >> 6) & 0x03]);
  link.Mail = static_cast<uint8_t>(kv::mfNormal + ((flags >> 2) & 0x03));

  const std::string flow = outbound.FlowPath(link);
  const size_t first = flags & 0x03;
  for (size_t i = 0; i < 2; ++i) {
    if (i == 0 || nul != std::string_view::npos) {
      (void)platform.WriteFile(WithFlavour(flow, kFlavours[(first + i) % 4]), parts[i]);
    }
  }

  const kv::tQueuedFiles queued = outbound.QueuedFiles(link);
  for (std::string_view part : parts) {
    for (const std::string& line : kv::SplitTextLines(part)) {
      std::string_view path = QueuedPath(line);
      if (path.empty()) continue;
      if (!queued.Holds(path) || outbound.IsSent(link, path)) __builtin_trap();
    }
  }
  if (outbound.IsSent(link, kNewFile) == queued.Holds(kNewFile)) __builtin_trap();

  const auto kind = static_cast<kv::tSendKind>((flags >> 4) & 0x03);
  const std::string before = platform.ReadFile(flow).value_or("");
  (void)outbound.SendFile(link, kNewFile, kind);
  const std::string after = platform.ReadFile(flow).value_or("");
  // What the mailer has still to do stays as it was.
  if (after.compare(0, before.size(), before) != 0) __builtin_trap();
  constexpr std::string_view kLeads[] = {"", "^", "#", ""};  // an unknown kind goes as plain
  // A last line left without its line end gets one first.
  const bool ended = before.empty() || before.ends_with('\n');
  const std::string line =
      std::string(ended ? "" : "\r\n") + std::string(kLeads[kind]) + std::string(kNewFile) + "\r\n";
  if (after.substr(before.size()) != line) __builtin_trap();
  // The new line is always a line of its own.
  if (outbound.IsSent(link, kNewFile)) __builtin_trap();
  return 0;
}
