// A Squish base C:\SQ\NET on the in-memory host, and reading its files'
// bytes as another Squish program would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/mem_platform.h"
#include "msgbase/squish_msg.h"
#include "util/files.h"

namespace kv {

// Reads four bytes with the lowest first, so 00 01 00 00 gives 256. Past the end it returns
// 0xDEADBEEF, so a file that is too short fails a comparison and is not read out of bounds.
inline uint32_t U32At(std::string_view bytes, size_t at) {
  if (bytes.size() < at + 4) return 0xDEADBEEF;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

// The casts to uint8_t keep bytes from 0x80 up from being sign-extended into the other half. The
// bytes 65 2A give 0x2A65.
inline uint16_t U16At(std::string_view bytes, size_t at) {
  if (bytes.size() < at + 2) return 0xDEAD;
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                     << 8);
}

// Writes in the order U32At reads, so 28 becomes 1C 00 00 00. A string that is too short is first
// filled up with NULs.
inline void PutU32At(std::string& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
}

class SquishArea : public ::testing::Test {
 public:
  static constexpr const char* kPath = "C:\\SQ\\NET";

  // Each call makes an independent object on the same files, so two calls stand for two programs
  // sharing one base.
  std::unique_ptr<tSquishMsgBase> Open(tPlatform& platform) {
    auto base = std::make_unique<tSquishMsgBase>(platform);
    base->SetAreaPath(kPath);
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

 protected:
  std::unique_ptr<tSquishMsgBase> Open() { return Open(fs_); }
  // The creating object is gone when this returns, so tests open the new base afresh.
  void Create(uint16_t maxMsgs = 0) {
    tSquishMsgBase base(fs_);
    base.SetAreaPath(kPath);
    ASSERT_EQ(base.CreateArea(maxMsgs, 0), 0);
  }

 public:
  // A message to `to` whose text is `text` as written; 0 or the code.
  static int16_t Write(tMsgBase& base, std::string_view to, std::string_view text) {
    base.StartNewMessage();
    base.SetTo(to);
    base.SetFrom("Writer");
    base.SetSubject("subject");
    base.SetDate("03-05-01");
    base.SetTime("09:07");
    base.WriteText(text);
    return base.WriteMessage();
  }
  // Every message: its id and its lines.
  static std::vector<std::pair<int32_t, std::vector<std::string>>> All(tMsgBase& base) {
    // The walk moves the base's current message and text position, so callers mostly hand in a
    // separate reader.
    std::vector<std::pair<int32_t, std::vector<std::string>>> out;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.ReadHeader();
      base.RewindText();
      std::vector<std::string> lines;
      // The bound ends the loop even if EndOfText were never set, so such an error fails a test
      // and does not hang it.
      for (int guard = 0; guard < 2000 && !base.EndOfText; ++guard) {
        std::string line = base.ReadLine();
        // A blank line inside the text is kept; only the empty string returned on reaching the end
        // is left out.
        if (!line.empty() || !base.EndOfText) lines.push_back(line);
      }
      out.emplace_back(base.GetMsgNumber(), lines);
    }
    return out;
  }

 protected:
  std::string File(std::string_view ext) {
    // A file that does not exist also reads as "", so a test that needs to tell missing from empty
    // must ask fs_.Exists.
    return fs_.ReadFile(std::string(kPath) + std::string(ext)).value_or("");
  }
  void PutFile(std::string_view ext, std::string_view bytes) {
    ASSERT_TRUE(fs_.WriteFile(std::string(kPath) + std::string(ext), bytes));
  }

  tMemPlatform fs_;
};

}  // namespace kv
