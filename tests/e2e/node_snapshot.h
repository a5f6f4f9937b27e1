// What a node holds after a run, taken so that two runs that did the same
// work compare equal: the log left out, the random names of created TICs
// replaced by their rank, the times in Path lines and dupe records cleared.
#pragma once

#include <map>
#include <string>

#include "e2e/scratch_node.h"
#include "msgbase/open_area.h"

namespace kv::test {

// Root-relative path -> content, of every regular file below the root whose
// name does not start with a dot.
using tSnapshot = std::map<std::string, std::string>;

[[nodiscard]] tSnapshot NodeSnapshot(const tScratchNode& node);

// A message area of the node: its identifier with the node's directory for
// C:\, and the start of the names of its files below the node's root.
struct tBaseOfNode {
  std::string Identifier;  // "J{root}/fido/jam/ann"
  std::string Files;       // "fido/jam/ann."
};

// The area's identifier with the node's directory in it.
[[nodiscard]] std::string BaseIdentifierOf(const tScratchNode& node, const tBaseOfNode& base);

// Readable differences of two snapshots, empty when they are equal.
[[nodiscard]] std::string SnapshotDiff(const tSnapshot& want, const tSnapshot& got);

}  // namespace kv::test
