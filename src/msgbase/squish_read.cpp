// Reading the current message: its header from the frame the index names,
// its control information and text, and the display lines of both. A frame
// that is not what the index promises reads as an empty message.
#include <algorithm>

#include "msgbase/msg_files.h"
#include "msgbase/squish_msg.h"

namespace kv {

bool tSquishMsgBase::ValidFrame(const tSqFrameHeader& frame, uint32_t ofs, uint16_t type,
                                const tSqBaseHeader& hdr) const {
  if (frame.Id != kSqFrameId || frame.FrameType != type) return false;
  if (ofs < hdr.Len) return false;
  const uint64_t end = uint64_t{ofs} + hdr.SzSqhdr + frame.FrameLength;
  return end <= hdr.EndFrame;
}

void tSquishMsgBase::LoadFields() {
  lineOpen_ = false;
  headerOk_ = false;
  msg_ = tSqMsgHeader{};
  frame_ = tSqFrameHeader{};
  const int32_t number = GetMsgNumber();
  if (number < 0 || !sqd_) return;
  curOfs_ = Record(static_cast<size_t>(pos_) - 1).Ofs;  // in the window: it has a number
  headerId_ = static_cast<uint32_t>(number);
  std::string bytes;
  if (ReadRecordAt(*sqd_, curOfs_, FrameText(), bytes) != 0) return;
  tSqFrameHeader frame;
  if (!DecodeSqFrameHeader(bytes, frame) || !ValidFrame(frame, curOfs_, kSqFrameMessage, hdr_) ||
      frame.FrameLength < kSqMsgHeaderSize) {
    return;  // a damaged frame reads as an empty message
  }
  if (!DecodeSqMsgHeader(std::string_view(bytes).substr(hdr_.SzSqhdr), msg_)) return;
  frame_ = frame;
  headerOk_ = true;
}

void tSquishMsgBase::RewindText() {
  endOfText_ = false;
  lineOpen_ = false;
  readPos_ = 1;
  text_.clear();
  clen_ = 0;
  if (!headerOk_ || !sqd_) return;
  std::string bytes;
  if (ReadUpToAt(*sqd_, curOfs_, kSqFrameHeaderSize, bytes) != 0) return;
  tSqFrameHeader frame;
  if (!DecodeSqFrameHeader(bytes, frame) || !ValidFrame(frame, curOfs_, kSqFrameMessage, hdr_)) {
    return;
  }
  frame_ = frame;
  const uint32_t used = std::min(frame.MsgLength, frame.FrameLength);
  if (used <= kSqMsgHeaderSize) return;
  const size_t count = std::min<size_t>(used - kSqMsgHeaderSize, kSqTextMax);
  if (ReadUpToAt(*sqd_, uint64_t{curOfs_} + FrameText(), count, text_) != 0) text_.clear();
  clen_ = frame.CLen;
  // Control information that does not end with its NUL would run its last
  // kludge into the first line of the text.
  if (clen_ > 0 && clen_ <= text_.size() && text_[clen_ - 1] != '\0') {
    text_.insert(clen_, 1, '\0');
    ++clen_;
  }
}

// The control information reads as one line per kludge: its NULs come back
// as CR. A NUL in the text ends it.
char tSquishMsgBase::ReadChar() {
  if (readPos_ < 1 || readPos_ > text_.size()) {
    endOfText_ = true;
    return 0;
  }
  const char b = text_[readPos_ - 1];
  if (b == '\0') {
    if (readPos_ > clen_) {
      endOfText_ = true;
      return 0;
    }
    ++readPos_;
    return kCr;
  }
  ++readPos_;
  return b;
}

void tSquishMsgBase::SetTextPos(int32_t position) {
  readPos_ = position < 1 ? 1u : static_cast<uint32_t>(position);
}

}  // namespace kv
