/*
 * Passes the arguments after the program name to one run and returns its exit code.
 */
#include <string>
#include <vector>

#include "platform/host_platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  kv::InstallBreakHandler();
  std::vector<std::string> params(argv + 1, argv + argc);
  std::unique_ptr<kv::tPlatform> platform = kv::MakeHostPlatform();
  return kv::RunProgram(*platform, params);
}
