// Fuzz target: a TIC file of any bytes is read, and a TIC is written for a
// link from what was read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "context/log.h"
#include "fakes/mem_platform.h"
#include "tic/tic_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::tMemPlatform platform;
  (void)platform.MakeDirs("C:\\OUT");
  kv::tLog log(platform);
  (void)log.OpenLog("C:\\KV.LOG", "KELVANE", "fuzz");
  kv::tTic tic;
  kv::ReadTic(std::string_view(reinterpret_cast<const char*>(data), size), tic, log,
              "C:\\IN\\X.TIC");
  kv::tConfig config;
  config.TicOut = "C:\\OUT";
  kv::tUser link;
  link.Name = "Link";
  link.Pwd = "PW";
  kv::tFileArea area;
  std::string path;
  (void)kv::WriteTic(platform, log, config, link, tic, area, path);
  return 0;
}
