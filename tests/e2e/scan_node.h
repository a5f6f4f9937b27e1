// The toss node made ready for FileFix: Harry Hub may connect, disconnect,
// pause and change compression, and PLAIN (group 1) may be changed remotely.
#pragma once

#include <string>
#include <vector>

#include "e2e/toss_node.h"

namespace kv::test {

std::string ScanConfig();

// The lines of the block of that link in the USER section of a
// configuration text, from its USER line up to the next one.
std::vector<std::string> UserBlock(const std::string& configText, const std::string& name);

}  // namespace kv::test
