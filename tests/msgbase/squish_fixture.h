// A Squish base C:\SQ\NET on the in-memory host, and reading its files'
// bytes as another Squish program would.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/mem_platform.h"
#include "filefix/filefix_world.h"
#include "msgbase/squish_layout.h"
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

inline void PutU16To(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline void PutU32To(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// A message as another Squish program stores it, every field its own: the
// id in umsgid (and the attribute that says so), a UTC offset, bytes after
// the NUL of the addressee, kludges in the control information.
struct tForeignSqMsg {
  uint32_t Attr = 0x00020001;  // private; umsgid holds the id
  std::string From = "Harry Hub";
  std::string To = std::string("FileFix\0\x7f\x7f", 10);  // what follows the NUL is kept
  std::string Subject = "SECRET";
  uint16_t Orig[4] = {2, 240, 1, 0};
  uint16_t Dest[4] = {2, 240, 500, 0};
  uint16_t UtcOfs = 60;
  uint32_t ReplyTo = 0;
  uint32_t Replies[9] = {};
  std::string Control;           // the clen bytes, as they are
  std::string Text = "%LIST\r";  // stored with a closing NUL
};

// The 238 bytes of the message header of `m` with id `id`.
inline std::string ForeignSqHeader(const tForeignSqMsg& m, uint32_t id) {
  auto text = [](std::string_view s, size_t width) {
    std::string field(s.substr(0, width - 1));
    field.resize(width, '\0');
    return field;
  };
  std::string out;
  PutU32To(out, m.Attr);
  out += text(m.From, 36) + text(m.To, 36) + text(m.Subject, 72);
  for (uint16_t v : m.Orig) PutU16To(out, v);
  for (uint16_t v : m.Dest) PutU16To(out, v);
  PutU32To(out, 0x48E02A65);  // date_written: 5 March 2001 09:07, date word first
  PutU32To(out, 0x48E02A65);  // date_arrived
  PutU16To(out, m.UtcOfs);
  PutU32To(out, m.ReplyTo);
  for (uint32_t r : m.Replies) PutU32To(out, r);
  PutU32To(out, id);  // umsgid
  out += text("05 Mar 01  09:07:00", 20);
  return out;
}

// .sqd and .sqi of a base holding `msgs` with the ids 1, 2, ..., one frame
// each in order, as another Squish program writes them.
inline std::pair<std::string, std::string> ForeignSqBase(const std::vector<tForeignSqMsg>& msgs,
                                                         std::string_view basePath) {
  std::string frames, sqi;
  uint32_t ofs = 256, prev = 0;
  for (size_t i = 0; i < msgs.size(); ++i) {
    const tForeignSqMsg& m = msgs[i];
    const auto id = static_cast<uint32_t>(i + 1);
    const std::string body = m.Control + m.Text + std::string(1, '\0');
    const auto length = static_cast<uint32_t>(238 + body.size());
    const uint32_t next = i + 1 < msgs.size() ? ofs + 28 + length : 0;
    PutU32To(frames, 0xAFAE4453);
    PutU32To(frames, next);
    PutU32To(frames, prev);
    PutU32To(frames, length);  // frame_length
    PutU32To(frames, length);  // msg_length
    PutU32To(frames, static_cast<uint32_t>(m.Control.size()));
    PutU16To(frames, 0);  // frame_type: message
    PutU16To(frames, 0);
    frames += ForeignSqHeader(m, id) + body;
    PutU32To(sqi, ofs);
    PutU32To(sqi, id);
    const std::string to = m.To.substr(0, m.To.find('\0'));
    PutU32To(sqi, SquishHash(to) | ((m.Attr & 4) != 0 ? 0x80000000u : 0));
    prev = ofs;
    ofs = next;
  }
  const auto count = static_cast<uint32_t>(msgs.size());
  std::string sqd;
  PutU16To(sqd, 256);
  PutU16To(sqd, 0);
  PutU32To(sqd, count);      // num_msg
  PutU32To(sqd, count);      // high_msg
  PutU32To(sqd, 0);          // skip_msg
  PutU32To(sqd, 0);          // high_water
  PutU32To(sqd, count + 1);  // uid
  std::string base(basePath);
  base.resize(80, '\0');
  sqd += base;
  PutU32To(sqd, count == 0 ? 0 : 256);                        // begin_frame
  PutU32To(sqd, prev);                                        // last_frame
  PutU32To(sqd, 0);                                           // free_frame
  PutU32To(sqd, 0);                                           // last_free_frame
  PutU32To(sqd, static_cast<uint32_t>(256 + frames.size()));  // end_frame
  PutU32To(sqd, 0);                                           // max_msg
  PutU16To(sqd, 0);                                           // keep_days
  PutU16To(sqd, 28);                                          // sz_sqhdr
  sqd.resize(256, '\0');
  return {sqd + frames, sqi};
}

// The sections of the FileFix test node with the Squish base `base` as its
// NETMAIL area.
inline std::map<std::string, std::string> SquishNetmailSections(std::string_view base) {
  auto sections = test::FileFixSections();
  std::string& general = sections.at("GENERAL");
  const std::string fido = "NETMAIL=F/fido/netmail";
  const size_t at = general.find(fido);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) general.replace(at, fido.size(), "NETMAIL=S" + std::string(base));
  return sections;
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
    tMsgHeader header;
    header.To = to;
    header.From = "Writer";
    header.Subject = "subject";
    header.Date = "03-05-01";
    header.Time = "09:07";
    return base.WriteMessage(header, text);
  }
  // Every message: its id and its lines.
  static std::vector<std::pair<int32_t, std::vector<std::string>>> All(tMsgBase& base) {
    std::vector<std::pair<int32_t, std::vector<std::string>>> out;
    for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
      base.ReadHeader();
      base.RewindText();
      std::vector<std::string> lines;
      for (int guard = 0; guard < 2000 && !base.EndOfText(); ++guard) {
        std::string line = base.ReadLine();
        if (!line.empty() || !base.EndOfText()) lines.push_back(line);
      }
      out.emplace_back(base.GetMsgNumber(), lines);
    }
    return out;
  }

 protected:
  std::string File(std::string_view ext) {
    return fs_.ReadFile(std::string(kPath) + std::string(ext)).value_or("");
  }
  void PutFile(std::string_view ext, std::string_view bytes) {
    ASSERT_TRUE(fs_.WriteFile(std::string(kPath) + std::string(ext), bytes));
  }
  void PutForeign(const std::vector<tForeignSqMsg>& msgs) {
    const auto [sqd, sqi] = ForeignSqBase(msgs, kPath);
    ASSERT_TRUE(fs_.MakeDirs("C:\\SQ"));
    PutFile(".sqd", sqd);
    PutFile(".sqi", sqi);
    PutFile(".sql", "");
  }

  tMemPlatform fs_;
};

}  // namespace kv
