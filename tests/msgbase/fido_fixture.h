// A *.MSG area C:\MAIL on the in-memory host, and hand-built message files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/mem_platform.h"
#include "msgbase/fido_msg.h"

namespace kv {

// Puts bytes into a text at an offset, growing it with zeros as needed.
inline void PutAt(std::string& out, size_t offset, std::string_view bytes) {
  if (out.size() < offset + bytes.size()) out.resize(offset + bytes.size(), '\0');
  out.replace(offset, bytes.size(), bytes);
}

// Two bytes, low first.
inline std::string Word(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A 190-byte header with the given names, subject and date text, the
// addresses' nets and nodes, and the attribute word.
struct tHandHeader {
  std::string From, To, Subject, DateText;
  uint16_t DestNet = 0, DestNode = 0, OrigNet = 0, OrigNode = 0, Attr = 0;
  uint16_t ReplyTo = 0, NextReply = 0, Cost = 0, TimesRead = 0;

  [[nodiscard]] std::string Bytes() const {
    std::string h(190, '\0');
    PutAt(h, 0, From);
    PutAt(h, 36, To);
    PutAt(h, 72, Subject);
    PutAt(h, 144, DateText);
    PutAt(h, 164, Word(TimesRead));
    PutAt(h, 166, Word(DestNode));
    PutAt(h, 168, Word(OrigNode));
    PutAt(h, 170, Word(Cost));
    PutAt(h, 172, Word(OrigNet));
    PutAt(h, 174, Word(DestNet));
    PutAt(h, 184, Word(ReplyTo));
    PutAt(h, 186, Word(Attr));
    PutAt(h, 188, Word(NextReply));
    return h;
  }
};

class FidoArea : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs_.MakeDirs("C:\\MAIL")); }

  void Put(std::string_view name, std::string_view content) {
    ASSERT_TRUE(fs_.WriteFile(std::string("C:\\MAIL\\") + std::string(name), content)) << name;
  }
  std::string Content(std::string_view name) {
    return fs_.ReadFile(std::string("C:\\MAIL\\") + std::string(name)).value_or("<missing>");
  }
  // Names in the area directory, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const tDirEntry& e : fs_.FindFiles("C:\\MAIL\\*.*", saFiles | saHidden)) {
      names.push_back(e.Name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // An opened area object.
  std::unique_ptr<tFidoMsgBase> Open(tAreaKind kind = akNetmail) {
    auto base = std::make_unique<tFidoMsgBase>(fs_);
    base->SetAreaPath("C:\\MAIL");
    EXPECT_EQ(base->OpenArea(), 0);
    base->SetAreaKind(kind);
    return base;
  }

  // Every display line of the current message's text.
  static std::vector<std::string> Lines(tMsgBase& base) {
    base.RewindText();
    std::vector<std::string> lines;
    for (int guard = 0; guard < 10000; ++guard) {
      std::string line = base.ReadLine();
      if (line.empty() && base.EndOfText()) break;
      lines.push_back(line);
    }
    return lines;
  }

  tMemPlatform fs_;
};

}  // namespace kv
