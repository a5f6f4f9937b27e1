// The scheduling examples are what systemd and cron accept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/scratch_node.h"

namespace kv::test {
namespace {

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// systemd-analyze checks the units; the service's program is the one built
// here, since the installed one need not be there.
TEST(Examples, SystemdUnitsVerify) {
  if (!HaveProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  tScratchNode node;
  for (const char* unit : {"kelvane@.service", "kelvane-pack.timer", "kelvane-maint.timer"}) {
    std::string text = ReadSource(std::string("examples/systemd/") + unit);
    ASSERT_FALSE(text.empty()) << unit;
    const std::string exec = "ExecStart=/usr/bin/kelvane";
    if (size_t at = text.find(exec); at != std::string::npos) {
      text.replace(at, exec.size(), std::string("ExecStart=") + KV_BINARY);
    }
    node.Write(unit, text);
  }
  // The timers name instances of the template.
  node.Write("kelvane@PACK.service", node.Read("kelvane@.service"));
  node.Write("kelvane@MAINT.service", node.Read("kelvane@.service"));
  const std::string out = CommandOutput("cd '" + node.Root().string() +
                                        "' && systemd-analyze verify --man=no ./kelvane-pack.timer "
                                        "./kelvane-maint.timer ./kelvane@PACK.service 2>&1 | "
                                        "grep -v 'User=\\|Group=\\|WorkingDirectory' ; true");
  EXPECT_EQ(out, "");
}

// Every job line of the cron file has five time fields, a user and a
// command that runs kelvane with a command word.
TEST(Examples, CronJobsAreWellFormed) {
  std::istringstream in(ReadSource("examples/cron/kelvane"));
  int jobs = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.find('=') != std::string::npos) continue;
    std::istringstream fields(line);
    std::string field;
    int count = 0;
    for (; count < 6 && fields >> field; ++count) {
    }
    std::string command;
    std::getline(fields, command);
    EXPECT_EQ(count, 6) << line;
    EXPECT_THAT(command, ::testing::ContainsRegex("kelvane (PACK|MAINT)")) << line;
    ++jobs;
  }
  EXPECT_EQ(jobs, 2);
}

}  // namespace
}  // namespace kv::test
