// Fuzz target: a queue file of any bytes, as a mailer or a damaged disk may
// leave it, is read entry by entry, asked about, and appended to only when
// it may be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "fakes/mem_platform.h"
#include "outbound/fd_outbound.h"
#include "outbound/fd_queue.h"
#include "util/address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::tMemPlatform platform;
  (void)platform.MakeDirs("C:\\FD");
  (void)platform.MakeDirs("C:\\TICOUT");
  kv::tLog log(platform);
  (void)log.OpenLog("C:\\KV.LOG", "KELVANE", "fuzz");

  kv::tFdHeader header;
  (void)kv::DecodeFdHeader(bytes, header);
  const kv::tFdEntries read = kv::ReadFdEntries(bytes, &log);
  if (read.End + read.Tail != size) __builtin_trap();

  (void)platform.WriteFile("C:\\FD\\Q.STQ", bytes);
  kv::tFDOutbound outbound(platform, log, "C:\\FD\\Q.STQ", "C:\\FD\\Q.LCK", "C:\\TICOUT", "C:\\FD");
  kv::tUser link;
  link.Name = "Link";
  link.Addr = kv::ParseAddress("2:240/1");
  for (const kv::tFdEntry& entry : read.Entries) (void)outbound.IsSent(link, entry.Path);
  (void)outbound.GetArchiveName(link);
  (void)outbound.SendFile(link, "C:\\FILES\\A.ZIP", kv::skPlain);
  // Whatever was there before stays as it was.
  std::string after = platform.ReadFile("C:\\FD\\Q.STQ").value_or("");
  if (after.compare(0, size, bytes) != 0) __builtin_trap();
  return 0;
}
