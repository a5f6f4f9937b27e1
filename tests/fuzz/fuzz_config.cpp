// Fuzz target: a configuration file of any bytes is loaded, walked, edited
// and written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "config/read_config.h"
#include "context/log.h"
#include "context/run_options.h"
#include "fakes/mem_platform.h"

// Drives the loader, the entry cursor and the writer over one in-memory file. Results are
// discarded, so a run fails just by crashing, tripping a sanitizer or hanging.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::tMemPlatform platform;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)platform.WriteFile("/fido/kelvane.cfg", text);
  kv::tRunOptions options;
  options.ConfigFile = "/fido/kelvane.cfg";
  kv::tLog log(platform);
  kv::tConfigFile file(platform);
  kv::tConfig config;
  std::string fatal;
  (void)kv::ReadConfiguration(platform, options, log, file, config, fatal);
  file.FirstEntry("USER");
  // The loop has no cap, so NextEntry must reach false on any input.
  while (file.NextEntry()) {
  }
  file.InsertCurrent("Area", "X, RS");
  (void)file.SaveConfig();
  return 0;
}
