// A scratch node set up for tossing: a configuration of node 2:240/500 with
// three links and areas of each kind, and helpers to drop TICs into its
// inbound.
#pragma once

#include <string>
#include <vector>

#include "e2e/scratch_node.h"

namespace kv::test {

// Paths are DOS style on drive C: (the scratch root); the node lives in C:\FIDO.
std::string TossConfig();

struct tTicDrop {
  std::string Name = "test0001.tic";
  std::string Area = "FILES";
  std::string File = "file.zip";
  std::string Content = "file content\r\n";  // written as the file; empty: no file
  std::string From = "2:240/1";
  std::string To;  // empty: no To line
  std::string Pw = "HUB";
  bool WithCrc = true;
  std::vector<std::string> Extra;  // further lines
};

// The TIC text for the drop (with the CRC of its content).
std::string TicText(const tTicDrop& drop);
// Writes the TIC and its file into C:\FIDO\INBOUND.
void DropTic(const tScratchNode& node, const tTicDrop& drop);
// Host-relative paths of the files in a directory below the root, sorted.
std::vector<std::string> FilesIn(const tScratchNode& node, const std::string& dir);

}  // namespace kv::test
