// Reading a JAM message: its header, the subfields that become names,
// addresses and control lines, and the text. Every length and offset comes
// from a file another program may have damaged, so each is checked against
// what was actually read.
#include <algorithm>
#include <string>

#include "msgbase/jam_msg.h"
#include "msgbase/msg_dates.h"
#include "msgbase/msg_files.h"
#include "util/strings.h"

namespace kv {

using namespace jam;

namespace {

constexpr size_t kControlDataMax = 240;
constexpr size_t kDomainTextMax = 20;
constexpr int64_t kTextWindowLead = 80;  // bytes kept before the position on a reload

// Subfields that read as control lines, and the keyword each line gets.
struct tControlSubfield {
  uint16_t Id;
  std::string_view Prefix;
};
constexpr tControlSubfield kControlSubfields[] = {
    {sfMsgId, "MSGID: "}, {sfReplyId, "REPLY: "}, {sfPid, "PID: "},
    {sfTrace, "Via "},    {sfFtsKludge, ""},      {sfSeenBy2D, "SEEN-BY: "},
    {sfPath2D, "PATH: "}, {sfFlags, "FLAGS: "},   {sfTzUtcInfo, "TZUTC: "},
};

uint16_t PartNumber(std::string_view text) {
  uint32_t value = 0;
  for (char c : Trim(text)) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 0xFFFF) return 0;
  }
  return static_cast<uint16_t>(value);
}

// "zone:net/node.point@domain"; missing parts are 0.
tAddress ParseJamAddress(std::string_view text) {
  tAddress addr;
  text = Trim(text);
  if (size_t at = text.find('@'); at != std::string_view::npos) {
    addr.Domain = std::string(Trim(text.substr(at + 1)).substr(0, kDomainTextMax));
    text = text.substr(0, at);
  }
  if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    addr.Zone = PartNumber(text.substr(0, colon));
    text = text.substr(colon + 1);
  }
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    addr.Net = PartNumber(text.substr(0, slash));
    text = text.substr(slash + 1);
  }
  size_t dot = text.find('.');
  addr.Node = PartNumber(text.substr(0, dot));
  if (dot != std::string_view::npos) addr.Point = PartNumber(text.substr(dot + 1));
  return addr;
}

std::string TwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

void tJamMsgBase::ClearMessage() {
  hdr_ = jam::tMsgHeader{};
  hdrLoaded_ = false;
  from_.clear();
  to_.clear();
  subject_.clear();
  control_.clear();
  dest_ = tAddress{};
  orig_ = tAddress{};
  date_.clear();
  time_.clear();
  textEnd_ = -1;
  textPos_ = 0;
}

// A header that cannot be read, or is no JAM header, leaves the message
// empty (no names, no text); UpdateHeader and KillMessage then refuse it.
void tJamMsgBase::LoadFields() {
  lastError_ = 0;
  lineOpen_ = false;
  ClearMessage();
  if (!SeekFound() || !jhr_) return;
  tIndexRec rec;
  if (!IndexRecord(current_, rec) || IsDeletedRec(rec)) return;
  std::string bytes;
  if (ReadAt(*jhr_, rec.HdrOffset, kFixedHeaderSize + kSubfieldsMax, bytes) != 0) return;
  jam::tMsgHeader hdr;
  if (!DecodeMsgHeader(bytes, hdr)) {
    lastError_ = kErrDiskRead;
    return;
  }
  hdr_ = hdr;
  hdrLoaded_ = true;
  hdrOffset_ = rec.HdrOffset;
  const tDateTime written = DateTimeFromUnix(static_cast<int32_t>(hdr_.DateWritten));
  date_ = FormatDateTime(written, "MM-DD-YY");
  // Leading zeros, as SetTime takes it and the other formats give it.
  time_ = TwoDigits(written.Hour) + ":" + TwoDigits(written.Min);
  const size_t walked =
      std::min<size_t>({hdr_.SubfieldLen, kSubfieldsMax, bytes.size() - kFixedHeaderSize});
  ParseSubfields(std::string_view(bytes).substr(kFixedHeaderSize, walked));
}

void tJamMsgBase::AddControlLine(std::string_view prefix, std::string_view data) {
  std::string line =
      std::string(1, kCtrlA) + std::string(prefix) + std::string(data.substr(0, kControlDataMax));
  // A CR or NUL inside would split the line or end the text early.
  for (char& c : line) {
    if (c == kCr || c == '\0') c = ' ';
  }
  if (control_.size() + line.size() + 1 > kJamControlMax) return;
  control_ += line;
  control_ += kCr;
}

void tJamMsgBase::ParseSubfields(std::string_view subfields) {
  tSubfieldReader reader(subfields);
  uint16_t id = 0;
  std::string_view data;
  while (reader.Next(id, data)) {
    switch (id) {
      case sfOAddress:
        orig_ = ParseJamAddress(data);
        break;
      case sfDAddress:
        dest_ = ParseJamAddress(data);
        break;
      case sfSenderName:
        from_ = std::string(data.substr(0, kJamNameMax));
        break;
      case sfReceiverName:
        to_ = std::string(data.substr(0, kJamNameMax));
        break;
      case sfSubject:
        subject_ = std::string(data.substr(0, kJamSubjectMax));
        break;
      case sfEnclosedFile:
        if ((hdr_.Attribute & kAttrFileAttached) != 0)
          subject_ = std::string(data.substr(0, kJamSubjectMax));
        break;
      case sfEnclosedFreq:
        if ((hdr_.Attribute & kAttrFileRequest) != 0)
          subject_ = std::string(data.substr(0, kJamSubjectMax));
        break;
      default:
        for (const tControlSubfield& c : kControlSubfields) {
          if (c.Id == id) AddControlLine(c.Prefix, data);
        }
        break;
    }
  }
}

// The text ends at TxtOffset + TxtLen or at the end of .jdt, whichever
// comes first: a length beyond the file must not make the reader wait for
// bytes that never come.
void tJamMsgBase::RewindText() {
  endOfText_ = false;
  lineOpen_ = false;
  textWindow_.clear();
  textEnd_ = -1;
  uint64_t size = 0;
  if (hdrLoaded_ && jdt_ && jdt_->Size(size) == 0) {
    const uint64_t end = std::min<uint64_t>(uint64_t{hdr_.TxtOffset} + hdr_.TxtLen, size);
    if (hdr_.TxtOffset < end) textEnd_ = static_cast<int64_t>(end) - 1;
  }
  if (!control_.empty()) {
    textPos_ = -static_cast<int64_t>(control_.size());
  } else {
    textPos_ = hdrLoaded_ ? hdr_.TxtOffset : 0;
  }
}

char tJamMsgBase::ReadChar() {
  if (textPos_ < 0) {
    const int64_t from = static_cast<int64_t>(control_.size()) + textPos_;
    if (from >= 0) {
      const char c = control_[static_cast<size_t>(from)];
      ++textPos_;
      if (textPos_ == 0) textPos_ = hdr_.TxtOffset;
      return c;
    }
    textPos_ = hdr_.TxtOffset;  // set from outside to before the control lines
  }
  if (textPos_ > textEnd_ || !jdt_) {
    endOfText_ = true;
    return 0;
  }
  const uint64_t pos = static_cast<uint64_t>(textPos_);
  if (pos < textWindowStart_ || pos >= textWindowStart_ + textWindow_.size()) {
    textWindowStart_ = static_cast<uint64_t>(std::max<int64_t>(0, textPos_ - kTextWindowLead));
    if (ReadAt(*jdt_, textWindowStart_, kJamTextWindow, textWindow_) != 0 ||
        pos >= textWindowStart_ + textWindow_.size()) {
      textWindow_.clear();
      endOfText_ = true;
      return 0;
    }
  }
  ++textPos_;
  return textWindow_[pos - textWindowStart_];
}

}  // namespace kv
