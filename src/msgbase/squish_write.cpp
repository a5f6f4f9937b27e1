// Changes of a Squish base: new messages (into a reused free frame or at the
// end of the data file, their kludges in the control information), header
// updates, deletions and the purge by max_msg.
// Each is built as one tSquishChange under the byte-0 lock. Frames are
// checked before they are rewritten: a damaged chain is left as it is
// rather than followed into the middle of other messages.
#include <algorithm>
#include <unordered_set>

#include "msgbase/msg_dates.h"
#include "msgbase/msg_text.h"
#include "msgbase/squish_msg.h"
#include "util/strings.h"

namespace kv {

namespace {

std::string EncodeFrame(const tSqFrameHeader& frame) {
  std::string bytes;
  EncodeSqFrameHeader(frame, bytes);
  return bytes;
}

// Squish readers and tossers expect the PATH and Via lines at the end of
// the text, after the body, not among the kludges.
bool TrailsTheBody(std::string_view line) {
  line.remove_prefix(1);
  return StartsWithNoCase(line, "PATH:") || StartsWithNoCase(line, "Via ");
}

}  // namespace

int16_t tSquishMsgBase::ReadFrame(tSquishChange& change, uint32_t ofs, uint16_t type,
                                  const tSqBaseHeader& hdr, tSqFrameHeader& frame) {
  std::string bytes;
  if (int16_t rc = change.Read(sfData, ofs, kSqFrameHeaderSize, bytes); rc != 0) return rc;
  if (!DecodeSqFrameHeader(bytes, frame) || !ValidFrame(frame, ofs, type, hdr))
    return kSqErrDamaged;
  return 0;
}

// The free chain from its start, as far as it is sound, without looping.
void tSquishMsgBase::LoadFreeList() {
  if (freeLoaded_) return;
  free_.clear();
  freeLoaded_ = true;
  tSquishChange reader(platform_, *sqd_, *sqi_);
  std::unordered_set<uint32_t> seen;
  for (uint32_t ofs = hdr_.FreeFrame; ofs != 0 && free_.size() < kSqFreeListMax;) {
    tSqFrameHeader frame;
    if (!seen.insert(ofs).second || ReadFrame(reader, ofs, kSqFrameFree, hdr_, frame) != 0) break;
    free_.push_back({ofs, frame.FrameLength});
    ofs = frame.NextFrame;
  }
}

// The smallest free frame with more room than `need`, taken out of the free
// chain; ofs 0 when there is none. A frame whose header or neighbours do not
// agree with the list is passed over.
int16_t tSquishMsgBase::TakeFreeFrame(tSquishChange& change, tSqBaseHeader& hdr, uint32_t need,
                                      uint32_t& ofs, uint32_t& length) {
  ofs = 0;
  LoadFreeList();
  while (true) {
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      if (it->Length > need && (best == free_.end() || it->Length < best->Length)) best = it;
    }
    if (best == free_.end()) return 0;
    const tFree entry = *best;
    free_.erase(best);
    tSqFrameHeader frame, prev, next;
    int16_t rc = ReadFrame(change, entry.Ofs, kSqFrameFree, hdr, frame);
    if (rc == 0 && frame.FrameLength != entry.Length) rc = kSqErrDamaged;
    if (rc == 0 && frame.PrevFrame == 0 && hdr.FreeFrame != entry.Ofs) rc = kSqErrDamaged;
    if (rc == 0 && frame.NextFrame == 0 && hdr.LastFreeFrame != entry.Ofs) rc = kSqErrDamaged;
    if (rc == 0 && (frame.PrevFrame == entry.Ofs || frame.NextFrame == entry.Ofs))
      rc = kSqErrDamaged;
    if (rc == 0 && frame.PrevFrame != 0)
      rc = ReadFrame(change, frame.PrevFrame, kSqFrameFree, hdr, prev);
    if (rc == 0 && frame.NextFrame != 0)
      rc = ReadFrame(change, frame.NextFrame, kSqFrameFree, hdr, next);
    if (rc == kSqErrDamaged) continue;
    if (rc != 0) return rc;
    if (frame.PrevFrame != 0) {
      prev.NextFrame = frame.NextFrame;
      change.Write(sfData, frame.PrevFrame, EncodeFrame(prev));
    } else {
      hdr.FreeFrame = frame.NextFrame;
    }
    if (frame.NextFrame != 0) {
      next.PrevFrame = frame.PrevFrame;
      change.Write(sfData, frame.NextFrame, EncodeFrame(next));
    } else {
      hdr.LastFreeFrame = frame.PrevFrame;
    }
    ofs = entry.Ofs;
    length = frame.FrameLength;
    return 0;
  }
}

// Takes the message at index position idx out of the message chain and puts
// its frame at the end of the free chain. When its frame or a neighbour is
// damaged only the index record goes: the chains stay as they are.
int16_t tSquishMsgBase::UnlinkMessage(tSquishChange& change, tSqBaseHeader& hdr, size_t idx) {
  const uint32_t ofs = Record(idx).Ofs;
  tSqFrameHeader frame, prev, next, lastFree;
  int16_t rc = ReadFrame(change, ofs, kSqFrameMessage, hdr, frame);
  if (rc == 0 && (frame.PrevFrame == ofs || frame.NextFrame == ofs)) rc = kSqErrDamaged;
  if (rc == 0 && frame.PrevFrame != 0)
    rc = ReadFrame(change, frame.PrevFrame, kSqFrameMessage, hdr, prev);
  if (rc == 0 && frame.NextFrame != 0)
    rc = ReadFrame(change, frame.NextFrame, kSqFrameMessage, hdr, next);
  if (rc != 0 && rc != kSqErrDamaged) return rc;
  if (rc == 0) {
    if (frame.PrevFrame != 0) {
      prev.NextFrame = frame.NextFrame;
      change.Write(sfData, frame.PrevFrame, EncodeFrame(prev));
    } else {
      hdr.BeginFrame = frame.NextFrame;
    }
    if (frame.NextFrame != 0) {
      next.PrevFrame = frame.PrevFrame;
      change.Write(sfData, frame.NextFrame, EncodeFrame(next));
    } else {
      hdr.LastFrame = frame.PrevFrame;
    }
    frame.FrameType = kSqFrameFree;
    frame.NextFrame = 0;
    frame.PrevFrame = 0;
    rc = hdr.LastFreeFrame == 0 ? int16_t{0}
                                : ReadFrame(change, hdr.LastFreeFrame, kSqFrameFree, hdr, lastFree);
    if (rc != 0 && rc != kSqErrDamaged) return rc;
    if (rc == 0) {  // else the frame is left out of both chains
      if (hdr.LastFreeFrame != 0) {
        lastFree.NextFrame = ofs;
        change.Write(sfData, hdr.LastFreeFrame, EncodeFrame(lastFree));
        frame.PrevFrame = hdr.LastFreeFrame;
      } else {
        hdr.FreeFrame = ofs;
      }
      hdr.LastFreeFrame = ofs;
      if (freeLoaded_ && free_.size() < kSqFreeListMax) free_.push_back({ofs, frame.FrameLength});
    }
    change.Write(sfData, ofs, EncodeFrame(frame));
  }
  index_.erase(index_.begin() + static_cast<ptrdiff_t>(idx - indexFrom_));
  hdr.NumMsg = static_cast<uint32_t>(IndexEnd());
  if (hdr.HighMsg > 0) --hdr.HighMsg;
  return 0;
}

void tSquishMsgBase::WriteIndexFrom(tSquishChange& change, size_t from) {
  std::string bytes;
  from = std::max<size_t>(from, indexFrom_);  // records before the window are unchanged
  for (size_t i = from; i < IndexEnd(); ++i) EncodeSqIndexRec(Record(i), bytes);
  if (!bytes.empty()) change.Write(sfIndex, static_cast<uint32_t>(from * kSqIndexRecSize), bytes);
  change.Cut(sfIndex, static_cast<uint32_t>(IndexEnd() * kSqIndexRecSize));
}

void tSquishMsgBase::WriteBaseHeader(tSquishChange& change, const tSqBaseHeader& hdr) {
  std::string bytes;
  EncodeSqBaseHeader(hdr, bytes);
  change.Write(sfData, 0, bytes + hdrExtra_);
}

// On a failure the files are as they were, and so becomes this object.
int16_t tSquishMsgBase::CommitChange(tSquishChange& change, const tSqBaseHeader& hdr) {
  const int16_t rc = change.Commit(Name(".sqj"));
  if (rc == 0) {
    hdr_ = hdr;
    return 0;
  }
  freeLoaded_ = false;
  (void)ReloadIndex();
  Relocate();
  return rc;
}

int16_t tSquishMsgBase::WriteMessage() {
  if (!sqd_) return lastError_ = kErrFileNotOpen;
  // What follows the message header: the control information, then the
  // text and its closing NUL, together within the text buffer's size.
  const tControlSplit split = SplitControlLines(text_, TrailsTheBody);
  std::string stored;
  for (const std::string& line : split.Lines) stored += AsTextLine(line);
  if (!stored.empty()) stored += '\0';
  const auto clen = static_cast<uint32_t>(stored.size());
  stored += split.Text;
  if (stored.size() < kSqTextMax) stored += '\0';
  if (stored.size() > kSqTextMax) stored.resize(kSqTextMax);
  const tDateTime written = MsgDateTime(date_, time_);
  msg_.FtscDate =
      (FormatDateTime(written, "DD NNN YY  ") + time_.substr(0, 5) + ":00").substr(0, 19);
  msg_.DateWritten = PackDosDateTime(written);
  msg_.DateArrived = NowPacked(platform_);

  const bool took = !locked_;
  if (took) {
    const int16_t rc = TakeLock();
    if (rc != 0) return lastError_ = rc;
  }
  const int16_t rc = indexLoaded_ ? PlaceNewMessage(stored, clen) : kSqErrNoIndex;
  if (took) DropLock();
  return lastError_ = rc;
}

int16_t tSquishMsgBase::PlaceNewMessage(const std::string& stored, uint32_t clen) {
  // The purge moves every later record up: it needs the whole index.
  if (hdr_.MaxMsg > 0 && hdr_.SkipMsg < hdr_.MaxMsg && IndexEnd() + 1 > hdr_.MaxMsg &&
      indexFrom_ > 0) {
    wholeIndex_ = true;
    if (int16_t rc = LoadIndex(); rc != 0) return rc;
    Relocate();
  }
  tSquishChange change(platform_, *sqd_, *sqi_);
  tSqBaseHeader hdr = hdr_;
  const auto need = static_cast<uint32_t>(kSqMsgHeaderSize + stored.size());
  uint32_t ofs = 0, length = 0;
  if (int16_t rc = TakeFreeFrame(change, hdr, need, ofs, length); rc != 0) return rc;
  if (ofs == 0) {
    // A damaged end_frame beyond the file would grow it by the gap.
    uint64_t size = 0;
    if (int16_t rc = sqd_->Size(size); rc != 0) return rc;
    if (hdr.EndFrame > size)
      hdr.EndFrame = static_cast<uint32_t>(std::max<uint64_t>(size, hdr.Len));
    const uint64_t end = uint64_t{hdr.EndFrame} + hdr.SzSqhdr + need;
    if (hdr.EndFrame < hdr.Len || end > UINT32_MAX) return kSqErrDamaged;
    ofs = hdr.EndFrame;
    length = need;
    hdr.EndFrame = static_cast<uint32_t>(end);
  }
  tSqFrameHeader frame;
  frame.PrevFrame = hdr.LastFrame;
  frame.FrameLength = length;
  frame.MsgLength = need;
  frame.CLen = clen;
  if (hdr.LastFrame != 0) {
    tSqFrameHeader last;
    const int16_t rc = ReadFrame(change, hdr.LastFrame, kSqFrameMessage, hdr, last);
    if (rc == 0) {
      last.NextFrame = ofs;
      change.Write(sfData, hdr.LastFrame, EncodeFrame(last));
    } else if (rc == kSqErrDamaged) {
      frame.PrevFrame = 0;  // the index still finds the message; a damaged frame stays untouched
    } else {
      freeLoaded_ = false;
      return rc;
    }
  } else {
    hdr.BeginFrame = ofs;
  }
  hdr.LastFrame = ofs;

  std::string bytes = EncodeFrame(frame);
  bytes.append(hdr.SzSqhdr - kSqFrameHeaderSize, '\0');
  EncodeSqMsgHeader(msg_, bytes);
  bytes += stored;
  change.Write(sfData, ofs, std::move(bytes));

  size_t dirty = IndexEnd();
  index_.push_back({ofs, hdr.Uid, SquishIndexHash(msg_)});
  hdr.NumMsg = static_cast<uint32_t>(IndexEnd());
  ++hdr.Uid;
  hdr.HighMsg = hdr.NumMsg;
  while (hdr.MaxMsg > 0 && hdr.SkipMsg < hdr.MaxMsg && hdr.NumMsg > hdr.MaxMsg &&
         hdr.SkipMsg < IndexEnd() - 1 && hdr.SkipMsg >= indexFrom_) {
    if (int16_t rc = UnlinkMessage(change, hdr, hdr.SkipMsg); rc != 0) {
      freeLoaded_ = false;
      (void)ReloadIndex();
      return rc;
    }
    dirty = std::min<size_t>(dirty, hdr.SkipMsg);
  }
  WriteIndexFrom(change, dirty);
  WriteBaseHeader(change, hdr);
  if (int16_t rc = CommitChange(change, hdr); rc != 0) return rc;
  frame_ = frame;
  curOfs_ = ofs;
  headerId_ = index_.back().Umsgid;
  headerOk_ = true;
  SetCursor(static_cast<int32_t>(IndexEnd()));
  return 0;
}

bool tSquishMsgBase::FindLoaded(size_t& idx) {
  if (headerId_ == 0) return false;
  const size_t hint = pos_ > 0 ? static_cast<size_t>(pos_) - 1 : 0;
  if (const tSqIndexRec* rec = RecordAt(hint); rec != nullptr && rec->Umsgid == headerId_) {
    idx = hint;
    return true;
  }
  for (idx = indexFrom_; idx < IndexEnd(); ++idx) {
    if (Record(idx).Umsgid == headerId_) return true;
  }
  if (wholeIndex_) return false;
  NeedWholeIndex();
  return wholeIndex_ && indexLoaded_ && FindLoaded(idx);
}

// Refused without the lock: another writer could be moving the frame.
int16_t tSquishMsgBase::UpdateHeader() {
  if (!sqd_) return kErrFileNotOpen;
  if (!headerOk_) return kSqErrDamaged;
  const bool took = !locked_;
  if (took) {
    if (int16_t rc = TakeLock(); rc != 0) return rc;
  }
  const int16_t rc = UpdateLocked();
  if (took) DropLock();
  return rc;
}

// Only the attribute and the reply links change: the header as it is in the
// file now gets them, and every other byte (umsgid, utc_ofs, what follows
// the NUL of a name) stays as the program that wrote the message left it.
int16_t tSquishMsgBase::UpdateLocked() {
  size_t idx = 0;
  if (!FindLoaded(idx) || Record(idx).Ofs != curOfs_) return kSqErrMessageGone;
  tSquishChange change(platform_, *sqd_, *sqi_);
  tSqFrameHeader frame;
  if (int16_t rc = ReadFrame(change, curOfs_, kSqFrameMessage, hdr_, frame); rc != 0) return rc;
  std::string bytes;
  tSqMsgHeader now;
  if (int16_t rc = change.Read(sfData, curOfs_ + hdr_.SzSqhdr, kSqMsgHeaderSize, bytes); rc != 0)
    return rc;
  if (bytes.size() < kSqMsgHeaderSize || !DecodeSqMsgHeader(bytes, now)) return kSqErrDamaged;
  PatchSqMsgLinks(msg_, bytes);
  change.Write(sfData, curOfs_ + hdr_.SzSqhdr, std::move(bytes));
  now.Attr = msg_.Attr;
  const uint32_t hash = SquishIndexHash(now);
  if (Record(idx).Hash != hash) {
    tSqIndexRec rec = Record(idx);
    rec.Hash = hash;
    std::string recBytes;
    EncodeSqIndexRec(rec, recBytes);
    change.Write(sfIndex, static_cast<uint32_t>(idx * kSqIndexRecSize), std::move(recBytes));
    index_[idx - indexFrom_] = rec;
  }
  return CommitChange(change, hdr_);
}

int16_t tSquishMsgBase::KillMessage() {
  if (!sqd_) return kErrFileNotOpen;
  if (!indexLoaded_) return kSqErrNoIndex;
  const bool took = !locked_;
  if (took) {
    if (int16_t rc = TakeLock(); rc != 0) return rc;
  }
  const int16_t rc = KillLocked();
  if (took) DropLock();
  return rc;
}

int16_t tSquishMsgBase::KillLocked() {
  size_t idx = 0;
  if (!FindLoaded(idx)) return kSqErrMessageGone;
  tSquishChange change(platform_, *sqd_, *sqi_);
  tSqBaseHeader hdr = hdr_;
  if (int16_t rc = UnlinkMessage(change, hdr, idx); rc != 0) return rc;
  WriteIndexFrom(change, idx);
  WriteBaseHeader(change, hdr);
  if (int16_t rc = CommitChange(change, hdr); rc != 0) return rc;
  headerOk_ = false;
  // The cursor stands where the message was: SeekNext finds the next one.
  SetCursor(static_cast<int32_t>(idx + 1));
  cursorId_ = headerId_;
  gap_ = true;
  return 0;
}

}  // namespace kv
