// The storage side of CEventMngr: segments, positions, steps and the flags
// scans.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "events/event_mngr.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Shown when recording meets an unexpected exception.

// The state packets whose block the recorder keeps, from their lines in
// the packet list: those with a valid bit whose length is fixed (the
// comparison of WriteStateIfChanged serves them) and the gradation, whose
// block it keeps beside the stops it writes; the font name and the tone
// and nib definitions, whose lengths vary, their writers write whole every
// time. The blocks follow each other in the order of the list.
struct CacheSlot {
  uint8_t code;
  uint8_t length;  // 0: none kept
};

template <class Codec, int Bit>
constexpr CacheSlot KeptStateBlock(uint8_t code) {
  if constexpr (Bit < 0) {
    return {code, 0};
  } else {
    const bool kept = PacketLengthRuleOf<Codec>().kind == PacketLengthRule::kFixed ||
                      code == CodeByte(StateCode::kGradation);
    return {code, kept ? static_cast<uint8_t>(Codec::kBlock) : uint8_t{0}};
  }
}

#define KP_KEPT_STATE_BLOCK(Name, Code, Codec, Bit) KeptStateBlock<Codec, Bit>(Code),
constexpr CacheSlot kCacheSlots[] = {KP_STATE_PACKETS(KP_KEPT_STATE_BLOCK)};
#undef KP_KEPT_STATE_BLOCK

constexpr size_t CacheBytes() {
  size_t n = 0;
  for (const CacheSlot& s : kCacheSlots) n += s.length;
  return n;
}

}  // namespace

// ---- CMemSeg ------------------------------------------------------------------

CMemSeg::CMemSeg(uint32_t size) : buffer_(GuardedAllocArray<uint8_t>(size, true)), size_(size) {}

uint32_t CMemSeg::WriteAt(uint32_t offset, const void* data, uint32_t length) {
  if (!buffer_ || offset >= size_) return 0;
  const uint32_t n = length < size_ - offset ? length : size_ - offset;
  if (n) std::memcpy(buffer_.get() + offset, data, n);
  return n;
}

uint32_t CMemSeg::ReadAt(uint32_t offset, void* dest, uint32_t length) const {
  if (!buffer_ || offset >= size_) return 0;
  const uint32_t n = length < size_ - offset ? length : size_ - offset;
  if (n) std::memcpy(dest, buffer_.get() + offset, n);
  return n;
}

// ---- construction and state ---------------------------------------------------

CEventMngr::CEventMngr(TPaper* paper, uint32_t expectedBytes, uint32_t segmentSize)
    : paper_(paper), segmentSize_(segmentSize), stepStarts_(std::make_unique<CRingBufDWORD>()) {
  static_assert(CacheBytes() <= std::tuple_size_v<decltype(stateCaches_)>);
  if (segmentSize_) {
    const uint64_t expected = (uint64_t(expectedBytes) + segmentSize_ - 1) / segmentSize_;
    segments_.reserve(expected > 10 ? (expected < 4096 ? expected : 4096) : 10);
  }
}

CEventMngr::~CEventMngr() { Reset(); }

bool CEventMngr::HasBuffer() const {
  return IsValid() && stepStarts_->IsReady() && allocated_ > 0 && !segments_.empty();
}

void CEventMngr::ForgetDefinitions() {
  knownPatterns_.RemoveAll();
  knownNibs_.RemoveAll();
  colorSlots_.clear();
  fontName_.clear();
}

bool CEventMngr::Reset() {
  if (!IsValid()) return false;
  segments_.clear();
  allocated_ = writePos_ = committedEnd_ = loadedEnd_ = 0;
  stepCount_ = 0;
  playPos_ = playStepStart_ = 0;
  playStepCount_ = 0;
  validWord_ = 0;  // the open-stroke bit with the valid bits
  status2_ = 0;
  recState_ = rsIdle;
  keptRedo_.reset();
  keptRedoSize_ = keptRedoCapacity_ = 0;
  CloseStroke();
  // A new record holds none of the definitions and gradation stops written
  // into the old one, and none of its steps: references and redo would point
  // into nothing.
  ForgetDefinitions();
  stepStarts_->Clear();
  return stepStarts_->IsReady();
}

bool CEventMngr::Prepare(TStroke* stroke, CToneMngr* toneSet, int32_t ringCapacity,
                         int32_t ringReserve) {
  if (!IsValid()) return false;
  Reset();
  if (!stepStarts_->Allocate(ringCapacity, ringReserve)) return false;
  recordStroke_ = stroke;
  toneSet_ = toneSet;
  strokeMngr_ = Src().StrokeManager();
  penRender_ = Src().PenRender();
  DropKeptRedoBytes();  // the block for the redo bytes; recording goes on without it
  return AddSegment();
}

bool CEventMngr::StartRecording(TStroke* stroke, CToneMngr* toneSet, int32_t ringCapacity,
                                int32_t ringReserve) {
  if (!Prepare(stroke, toneSet, ringCapacity, ringReserve)) return false;
  recState_ = rsRecording;
  return WriteState(StateCode::kAppStatus, SAppStatusPacket::Current()) != 2;
}

bool CEventMngr::SetUndoDepth(int32_t capacity, int32_t reserve) {
  return IsValid() && stepStarts_->SetCapacity(capacity, reserve);
}

// ---- byte access --------------------------------------------------------------

CMemSeg* CEventMngr::SegmentAt(uint64_t index) const {
  return index < segments_.size() ? segments_[index].get() : nullptr;
}

const CMemSeg* CEventMngr::Segment(int32_t index) const {
  return index >= 0 ? SegmentAt(uint64_t(index)) : nullptr;
}

bool CEventMngr::AddSegment() {
  if (!IsValid() || uint64_t(allocated_) + segmentSize_ > UINT32_MAX) return false;
  const bool added = TryAllocateOr(false, [&] {
    auto segment = std::make_unique<CMemSeg>(segmentSize_);
    if (!segment->IsValid()) return false;
    segments_.push_back(std::move(segment));
    return true;
  });
  if (!added) return false;
  allocated_ += segmentSize_;
  return true;
}

bool CEventMngr::EnsureRoom(uint32_t bytes) {
  if (uint64_t(writePos_) + bytes < allocated_) return true;
  return AddSegment();
}

uint32_t CEventMngr::SegmentOf(uint32_t position, uint32_t& offset) const {
  if (!segmentSize_) {
    offset = 0;
    return 0;
  }
  offset = position % segmentSize_;
  return position / segmentSize_;
}

uint32_t CEventMngr::WriteAt(uint32_t position, const void* data, uint32_t length) {
  if (length == 0 || length > segmentSize_ || !data) return 0;
  const uint64_t end = uint64_t(position) + length;
  if (end > writePos_ && !EnsureRoom(length)) return 0;
  KeepRedoBytes(end);
  uint32_t offset;
  const uint32_t b = SegmentOf(position, offset);
  const uint64_t c = end / segmentSize_;
  CMemSeg* first = SegmentAt(b);
  if (!first) return 0;
  if (b == c) return first->WriteAt(offset, data, length);
  const uint32_t head = segmentSize_ - offset;
  const uint32_t written = first->WriteAt(offset, data, head);
  if (written < head || written == length) return written;
  CMemSeg* second = SegmentAt(c);
  if (!second) return written;
  return written + second->WriteAt(0, static_cast<const uint8_t*>(data) + head, length - head);
}

uint32_t CEventMngr::ReadAt(uint32_t position, void* dest, uint32_t length) const {
  if (length == 0 || length > segmentSize_ || !dest) return 0;
  if (uint64_t(position) + length > writePos_) return 0;
  uint32_t offset;
  const uint32_t b = SegmentOf(position, offset);
  const uint64_t c = (uint64_t(position) + length - 1) / segmentSize_;
  const CMemSeg* first = SegmentAt(b);
  if (!first) return 0;
  if (b == c) return first->ReadAt(offset, dest, length);
  const uint32_t head = segmentSize_ - offset;
  const uint32_t read = first->ReadAt(offset, dest, head);
  if (read < head) return read;
  const CMemSeg* second = SegmentAt(c);
  if (!second) return read;
  return read + second->ReadAt(0, static_cast<uint8_t*>(dest) + head, length - head);
}

uint32_t CEventMngr::WriteAcross(uint32_t position, const void* data, uint32_t length) {
  if (!IsValid() || !data) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  while (done < length) {
    const uint64_t at = uint64_t(position) + done;
    if (at > UINT32_MAX) break;
    const uint32_t piece = length - done < segmentSize_ ? length - done : segmentSize_;
    const uint32_t written = WriteAt(static_cast<uint32_t>(at), bytes + done, piece);
    done += written;
    if (uint64_t(position) + done > writePos_) writePos_ = position + done;
    if (written < piece) break;
  }
  return done;
}

uint32_t CEventMngr::ReadAcross(uint32_t position, void* dest, uint32_t length) const {
  if (!IsValid() || !dest) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(dest);
  uint32_t done = 0;
  while (done < length) {
    const uint64_t at = uint64_t(position) + done;
    if (at > UINT32_MAX) break;
    const uint32_t piece = length - done < segmentSize_ ? length - done : segmentSize_;
    const uint32_t read = ReadAt(static_cast<uint32_t>(at), bytes + done, piece);
    done += read;
    if (read < piece) break;
  }
  return done;
}

uint32_t CEventMngr::WriteToStream(TStream& stream, uint32_t position, uint32_t length) const {
  if (!IsValid() || position >= writePos_) return 0;
  if (length > writePos_ - position) length = writePos_ - position;
  uint32_t done = 0;
  while (done < length) {
    uint32_t offset;
    const CMemSeg* segment = SegmentAt(SegmentOf(position + done, offset));
    if (!segment || !segment->IsValid()) break;
    const uint32_t inSegment = segmentSize_ - offset;
    const uint32_t piece = length - done < inSegment ? length - done : inSegment;
    const int64_t written = stream.Write(segment->Data() + offset, piece);
    if (written > 0) done += static_cast<uint32_t>(written);
    if (written != piece) break;
  }
  return done;
}

int32_t CEventMngr::SegmentsUsed() const {
  if (!segmentSize_) return 0;
  return static_cast<int32_t>((uint64_t(committedEnd_) + segmentSize_ - 1) / segmentSize_);
}

// ---- the redo part under a step being written ----------------------------------------
//
// After an undo the bytes of the undone steps stay in the segments beyond
// CommittedEnd, and the next step is written over them. Until that step is
// committed it can still fail (a segment that cannot be had, a recording
// operation that gives up); the bytes it covered are kept aside so that
// taking it back leaves the redo part whole. The recorder holds a block of
// one segment for them from the start, so that a step short of a segment
// needs no memory at the moment memory runs out; a longer step grows it, and
// when that fails the redo part is given up at once, as the commit would.

void CEventMngr::CopyOut(uint32_t position, uint8_t* dest, uint32_t length) const {
  while (length > 0) {
    uint32_t offset;
    const CMemSeg* segment = SegmentAt(SegmentOf(position, offset));
    if (!segment) return;
    const uint32_t n = segment->ReadAt(offset, dest, length);
    if (n == 0) return;
    position += n;
    dest += n;
    length -= n;
  }
}

void CEventMngr::CopyIn(uint32_t position, const uint8_t* source, uint32_t length) {
  while (length > 0) {
    uint32_t offset;
    CMemSeg* segment = SegmentAt(SegmentOf(position, offset));
    if (!segment) return;
    const uint32_t n = segment->WriteAt(offset, source, length);
    if (n == 0) return;
    position += n;
    source += n;
    length -= n;
  }
}

uint32_t CEventMngr::RedoPartEnd() const {
  int32_t end = 0;
  if (RedoCount() <= 0 || !stepStarts_->ReadAt(stepStarts_->ForwardCount(), end)) return committedEnd_;
  return static_cast<uint32_t>(end);
}

void CEventMngr::KeepRedoBytes(uint64_t end) {
  if (RedoCount() <= 0) {
    KeepHeldRedoBytes(end);
    return;
  }
  const uint64_t from = uint64_t(committedEnd_) + keptRedoSize_;
  const uint64_t to = std::min<uint64_t>({end, RedoPartEnd(), allocated_});
  if (to <= from) return;
  const uint64_t need = to - committedEnd_;
  if (need > keptRedoCapacity_) {
    const uint64_t grown = std::max<uint64_t>(need, uint64_t(keptRedoCapacity_) * 2);
    const uint64_t capacity = std::min<uint64_t>(grown, UINT32_MAX);
    GuardedPtr<uint8_t> block = GuardedAllocArray<uint8_t>(capacity);
    if (!block) {
      // Without room to keep them the bytes go, and redo with them.
      stepStarts_->DropForward();
      if (redoKeep_) redoKeepLost_ = true;
      keptRedoSize_ = 0;
      return;
    }
    if (keptRedoSize_) std::memcpy(block.get(), keptRedo_.get(), keptRedoSize_);
    keptRedo_ = std::move(block);
    keptRedoCapacity_ = static_cast<uint32_t>(capacity);
  }
  CopyOut(static_cast<uint32_t>(from), keptRedo_.get() + keptRedoSize_,
          static_cast<uint32_t>(to - from));
  keptRedoSize_ = static_cast<uint32_t>(need);
}

void CEventMngr::KeepHeldRedoBytes(uint64_t end) {
  if (!redoKeep_ || !redoKeep_->committed_ || redoKeepLost_) return;
  const uint32_t start = redoKeep_->end_;
  const uint64_t from = uint64_t(start) + heldRedoSize_;
  const uint64_t to = std::min<uint64_t>({end, redoKeep_->redoEnd_, allocated_});
  if (to <= from) return;
  const uint64_t need = to - start;
  if (need > heldRedoCapacity_) {
    const uint64_t grown = std::max<uint64_t>(need, uint64_t(heldRedoCapacity_) * 2);
    const uint64_t capacity = std::min<uint64_t>(grown, UINT32_MAX);
    GuardedPtr<uint8_t> block = GuardedAllocArray<uint8_t>(capacity);
    if (!block) {
      // Bytes the keep cannot hold: it cannot put the redo part back.
      redoKeepLost_ = true;
      return;
    }
    if (heldRedoSize_) std::memcpy(block.get(), heldRedo_.get(), heldRedoSize_);
    heldRedo_ = std::move(block);
    heldRedoCapacity_ = static_cast<uint32_t>(capacity);
  }
  CopyOut(static_cast<uint32_t>(from), heldRedo_.get() + heldRedoSize_,
          static_cast<uint32_t>(to - from));
  heldRedoSize_ = static_cast<uint32_t>(need);
}

void CEventMngr::RewindTo(uint32_t position) {
  const uint64_t keptEnd = uint64_t(committedEnd_) + keptRedoSize_;
  const uint32_t from = std::max(position, committedEnd_);
  if (from < keptEnd) {
    CopyIn(from, keptRedo_.get() + (from - committedEnd_), static_cast<uint32_t>(keptEnd - from));
    keptRedoSize_ = from - committedEnd_;
  }
  writePos_ = position;
}

void CEventMngr::DropKeptRedoBytes() {
  keptRedoSize_ = 0;
  // A block grown for a long step goes back to one segment.
  if (keptRedoCapacity_ > segmentSize_) {
    keptRedo_.reset();
    keptRedoCapacity_ = 0;
  }
  if (keptRedoCapacity_ < segmentSize_) {
    keptRedo_ = GuardedAllocArray<uint8_t>(segmentSize_);
    keptRedoCapacity_ = keptRedo_ ? segmentSize_ : 0;
  }
}

bool CEventMngr::RecordBytes::Read(uint32_t position, void* dest, uint32_t length) const {
  if (uint64_t(position) + length > owner_.writePos_) return false;
  return length == 0 || owner_.ReadAcross(position, dest, length) == length;
}

bool CEventMngr::RecordBytes::Overwrite(uint32_t position, const void* source, uint32_t length) {
  if (uint64_t(position) + length > owner_.writePos_) return false;
  return length == 0 || owner_.WriteAcross(position, source, length) == length;
}

// ---- packets and steps ----------------------------------------------------------

bool CEventMngr::WritePacketRaw(const uint8_t code[2], const void* block, uint32_t blockLength,
                                const void* payload, uint32_t payloadLength) {
  if (!IsRecording()) return true;
  if (!HasBuffer()) return false;
  if (appendFilter_ && !appendFilter_(code[0], code[1])) return false;
  if (Write(code, 2) != 2) return false;
  writePos_ += 2;
  if (blockLength) {
    if (!block || Write(block, blockLength) != blockLength) return false;
    writePos_ += blockLength;
  }
  if (payload && payloadLength && WriteAcrossAtEnd(payload, payloadLength) != payloadLength)
    return false;
  return true;
}

bool CEventMngr::AppendPacket(const uint8_t code[2], const void* block, uint32_t blockLength,
                              const void* payload, uint32_t payloadLength) {
  const uint32_t start = writePos_;
  try {
    if (WritePacketRaw(code, block, blockLength, payload, payloadLength)) return true;
  } catch (const std::exception&) {
    Messages().ShowWarning(Text(TextId::RecordingExceptionWarning));
  }
  RewindTo(start);
  return false;
}

bool CEventMngr::AppendPacketCode(uint8_t category, uint8_t code, const void* block,
                                  uint32_t blockLength, const void* payload,
                                  uint32_t payloadLength) {
  const uint8_t pair[2] = {category, code};
  return AppendPacket(pair, block, blockLength, payload, payloadLength);
}

bool CEventMngr::RecordPacket(const uint8_t code[2], const void* block, uint32_t blockLength,
                              const void* payload, uint32_t payloadLength) {
  if (!IsRecording()) return true;
  const uint32_t start = writePos_;
  if (!AppendPacket(code, block, blockLength, nullptr, 0)) return false;
  if (!CommitWithPayload(payload, payloadLength)) {
    // A packet without its payload would make the record unreadable.
    RewindTo(start);
    return false;
  }
  return true;
}

bool CEventMngr::RecordPacketCode(uint8_t category, uint8_t code, const void* block,
                                  uint32_t blockLength, const void* payload,
                                  uint32_t payloadLength) {
  const uint8_t pair[2] = {category, code};
  return RecordPacket(pair, block, blockLength, payload, payloadLength);
}

bool CEventMngr::CommitWithPayload(const void* payload, uint32_t length) {
  if (payload && length) {
    const uint32_t start = writePos_;
    if (WriteAcross(writePos_, payload, length) != length) {
      RewindTo(start);
      return false;
    }
  }
  return CommitPacket();
}

bool CEventMngr::CommitPacket() {
  const int32_t start = static_cast<int32_t>(committedEnd_);
  if (!(stepCount_ == 0 ? stepStarts_->Replace(start) : stepStarts_->Push(start))) return false;
  // The step of a command that does not stand yet: the redo bytes it wrote
  // over wait with its keep (TRedoKeep).
  if (redoKeep_ && !redoKeepLost_ && stepCount_ == redoKeep_->steps_ && start == int32_t(redoKeep_->end_)) {
    std::swap(heldRedo_, keptRedo_);
    std::swap(heldRedoCapacity_, keptRedoCapacity_);
    heldRedoSize_ = keptRedoSize_;
    keptRedoSize_ = 0;
    redoKeep_->committed_ = true;
  }
  // The new step stands where the undone ones were: redo is over (a push
  // drops the records ahead already, a replacement does not).
  stepStarts_->DropForward();
  DropKeptRedoBytes();
  ++stepCount_;
  committedEnd_ = writePos_;
  // A step recorded over what was loaded (after playback undid or cut it
  // back) ends the loaded part where it starts.
  loadedEnd_ = std::min(loadedEnd_, static_cast<uint32_t>(start));
  if (stepListener_ && IsRecording()) {
    if (tellHolds_ > 0)
      heldTells_.push_back({static_cast<uint32_t>(start), committedEnd_, stepCount_});
    else
      TellStep(static_cast<uint32_t>(start), committedEnd_);
  }
  return true;
}

CEventMngr::TStepTellHold::~TStepTellHold() {
  if (--events_.tellHolds_ > 0) return;
  const std::vector<THeldTell> held = std::move(events_.heldTells_);
  events_.heldTells_.clear();
  for (const THeldTell& tell : held)
    if (events_.stepListener_ && tell.step <= events_.stepCount_ && tell.end <= events_.committedEnd_)
      events_.TellStep(tell.start, tell.end);
}

CEventMngr::TRedoKeep::TRedoKeep(CEventMngr& events) : events_(events) {
  if (events_.redoKeep_ || !events_.IsRecordingReady() || events_.RedoCount() <= 0) return;
  active_ = true;
  events_.redoKeep_ = this;
  events_.redoKeepLost_ = false;
  events_.heldRedoSize_ = 0;
  ring_ = events_.stepStarts_->Mark();
  current_ = events_.stepStarts_->Current();
  steps_ = events_.stepCount_;
  end_ = events_.committedEnd_;
  loadedEnd_ = events_.loadedEnd_;
  redoEnd_ = events_.RedoPartEnd();
}

CEventMngr::TRedoKeep::~TRedoKeep() {
  if (!active_) return;
  events_.redoKeep_ = nullptr;
  events_.heldRedo_.reset();
  events_.heldRedoSize_ = events_.heldRedoCapacity_ = 0;
}

bool CEventMngr::TRedoKeep::Withdraw() {
  CEventMngr& e = events_;
  // The command's step must be gone, with nothing else recorded since the
  // keep began, and the redo part must not have gone another way.
  if (!active_ || e.redoKeepLost_ || e.stepCount_ != steps_ || e.committedEnd_ != end_) return false;
  if (e.heldRedoSize_) {
    // Only a committed step held bytes; taking it back put WritePos here.
    if (e.writePos_ != end_) return false;
    e.CopyIn(end_, e.heldRedo_.get(), e.heldRedoSize_);
    e.heldRedoSize_ = 0;
  }
  // The commit pushed the value the ring held ahead and the take-back
  // dropped it: the records ahead are in the block as they were. A commit
  // at step count 0 wrote the current slot instead, which on a ring without
  // room ahead is the last of them: it gets its value back whatever the
  // counts (the second return puts back the counts the replacement set).
  if (!e.stepStarts_->ReturnTo(ring_) || !e.stepStarts_->Replace(current_) ||
      !e.stepStarts_->ReturnTo(ring_))
    return false;
  e.loadedEnd_ = loadedEnd_;
  return e.RedoCount() > 0;
}

void CEventMngr::TellStep(uint32_t start, uint32_t end) const {
  PacketWalker walker(bytes_, start, end);
  PacketInfo info;
  while (walker.Next(info) == PacketStatus::kOk)
    if (info.category != evcat::kState) stepListener_(info.category, info.code);
}

int64_t CEventMngr::PacketParamSize(const uint8_t code[2], uint32_t blockPosition) const {
  const PacketLengthRule rule = LengthRuleOf(code[0], code[1]);
  if (!rule.Known()) return -1;
  uint8_t head[kMaxPacketHead];
  const uint32_t need = rule.HeadNeeded();
  if (need && !bytes_.Read(blockPosition, head, need)) return -1;
  return PacketLengthFromHead(code[0], code[1], head, need);
}

bool CEventMngr::LastStepCode(uint8_t code[2]) const {
  if (stepCount_ <= 0 || stepStarts_->BackCount() <= 0) return false;
  const uint32_t start = static_cast<uint32_t>(stepStarts_->Current());
  PacketWalker walker(bytes_, start, committedEnd_);
  PacketInfo info;
  while (walker.Next(info) == PacketStatus::kOk) {
    if (info.category != evcat::kState) {
      code[0] = info.category;
      code[1] = info.code;
      return true;
    }
  }
  return false;
}

bool CEventMngr::ClearValidBits(uint32_t position, uint32_t length) {
  const uint64_t end = uint64_t(position) + length;
  if (end > writePos_) return false;
  PacketWalker walker(bytes_, position, static_cast<uint32_t>(end));
  for (;;) {
    PacketInfo info;
    const PacketStatus status = walker.Next(info);
    if (status == PacketStatus::kEnd) return true;
    if (status != PacketStatus::kOk) return false;
    if (info.category != evcat::kState) continue;
    uint32_t bit;
    const StateCodeKind kind = StateValidBit(info.code, bit);
    if (kind == StateCodeKind::kUnknown) return false;
    validWord_ &= ~bit;
    // The stops written last leave the record.
    if (info.code == 40) colorSlots_.clear();
    if (info.code == 36 || info.code == 44) {
      // The definition leaves the record: the next use writes it again. An
      // identifier that is not in the map (playback empties the maps) is
      // simply not there to forget: the map's answer does not matter here.
      uint8_t id[4];
      if (!bytes_.Read(info.position + 2, id, 4)) return false;
      (info.code == 36 ? knownPatterns_ : knownNibs_).RemoveKey(GetLE32(id));
    }
  }
}

bool CEventMngr::PopRecordedStep() {
  if (stepCount_ <= 0 || stepStarts_->BackCount() <= 0) return false;
  RollBackTo(committedEnd_);
  const uint32_t start = static_cast<uint32_t>(stepStarts_->Current());
  if (start > committedEnd_) return false;
  ClearValidBits(start, committedEnd_ - start);  // the step goes even when this fails
  committedEnd_ = writePos_ = start;
  stepStarts_->Drop();
  --stepCount_;
  // A step held back from the log goes untold.
  std::erase_if(heldTells_, [this](const THeldTell& tell) { return tell.step > stepCount_; });
  return true;
}

bool CEventMngr::UndoStep() {
  if (stepCount_ <= 0 || stepStarts_->BackCount() <= 0) return false;
  RollBackTo(committedEnd_);
  if (stepStarts_->ForwardCount() == 0) {
    // First undo after recording: remember where the newest step ends.
    if (!stepStarts_->Push(static_cast<int32_t>(committedEnd_)) || !stepStarts_->StepBack())
      return false;
  }
  const uint32_t start = static_cast<uint32_t>(stepStarts_->Current());
  if (start > committedEnd_) return false;
  if (!ClearValidBits(start, committedEnd_ - start)) return false;
  if (!stepStarts_->StepBack()) return false;
  committedEnd_ = writePos_ = start;
  --stepCount_;
  return true;
}

bool CEventMngr::RememberDefinitions(uint32_t position, uint32_t end) {
  std::vector<std::pair<uint8_t, uint32_t>> added;  // (code, id) not known before
  auto forget = [&] {
    for (const auto& [code, id] : added) (code == 36 ? knownPatterns_ : knownNibs_).RemoveKey(id);
  };
  PacketWalker walker(bytes_, position, end);
  for (;;) {
    PacketInfo info;
    const PacketStatus status = walker.Next(info);
    if (status == PacketStatus::kEnd) return true;
    if (status != PacketStatus::kOk) break;
    if (info.category != evcat::kState || (info.code != 36 && info.code != 44)) continue;
    uint8_t bytes[4];
    if (!bytes_.Read(info.position + 2, bytes, 4)) break;
    const uint32_t id = GetLE32(bytes);
    CMapDD& known = info.code == 36 ? knownPatterns_ : knownNibs_;
    uint32_t at;
    if (known.Lookup(id, at)) continue;
    if (!known.SetAt(id, info.position)) break;
    added.emplace_back(info.code, id);
  }
  forget();
  return false;
}

bool CEventMngr::RedoStep() {
  if (stepStarts_->ForwardCount() <= 1) return false;
  RollBackTo(committedEnd_);
  if (!stepStarts_->StepForward()) return false;
  int32_t end = 0;
  const uint32_t start = committedEnd_;
  if (!stepStarts_->ReadAt(1, end) || static_cast<uint32_t>(end) >= allocated_ ||
      static_cast<uint32_t>(end) < start) {
    stepStarts_->StepBack();
    return false;
  }
  committedEnd_ = writePos_ = static_cast<uint32_t>(end);
  // The step's pattern and nib definitions are in the record again: later
  // steps refer to them instead of defining them a second time.
  if (!RememberDefinitions(start, committedEnd_)) {
    committedEnd_ = writePos_ = start;
    stepStarts_->StepBack();
    return false;
  }
  ++stepCount_;
  return true;
}

int32_t CEventMngr::RedoCount() const {
  const int32_t n = stepStarts_->ForwardCount() - 1;
  return n > 0 ? n : 0;
}

bool CEventMngr::DiscardRedo() {
  if (redoKeep_) redoKeepLost_ = true;
  DropKeptRedoBytes();
  return stepStarts_->DropForward() > 0;
}

void CEventMngr::SnapshotValidBits(TValidSnapshot& snapshot) const {
  snapshot.bits = validWord_;
  snapshot.status = status2_;
}

bool CEventMngr::WriteEndMarker() {
  if (!IsRecording()) return false;
  if (!RecordPacketCode(evcat::kImage, CodeByte(ImageCode::kRecordingEnd), nullptr, 0)) return false;
  recState_ = rsEndMarker;
  return true;
}

bool CEventMngr::RemoveEndMarker() {
  uint8_t code[2];
  if (recState_ != rsEndMarker || !LastStepCode(code) || code[0] != evcat::kImage ||
      code[1] != 255)
    return false;
  if (!PopRecordedStep()) return false;
  recState_ = rsRecording;
  return true;
}

bool CEventMngr::TrimSegments() {
  if (!IsValid()) return false;
  const uint64_t keep = uint64_t(writePos_) / segmentSize_ + 1;
  if (segments_.size() <= keep) return false;
  segments_.resize(keep);
  allocated_ = static_cast<uint32_t>(keep * segmentSize_);
  return true;
}

uint8_t CEventMngr::EventFileExt(std::string& extension) const {
  extension = version_ >= 32 ? ".ke4" : (version_ < 16 ? ".kes" : ".ke3");
  return version_;
}

// ---- loading ----------------------------------------------------------------------

bool CEventMngr::BeginLoad() {
  if (!Reset()) return false;
  stepStarts_->Clear();
  return AddSegment();
}

uint32_t CEventMngr::LoadFromStream(TStream& stream, uint32_t length, int32_t stepCount) {
  if (!BeginLoad()) return 0;
  GuardedPtr<uint8_t> piece = GuardedAllocArray<uint8_t>(segmentSize_);
  if (!piece) return 0;
  uint32_t done = 0;
  while (done < length) {
    const uint32_t want = length - done < segmentSize_ ? length - done : segmentSize_;
    const int64_t got = stream.Read(piece.get(), want);
    if (got <= 0) break;
    const uint32_t n = static_cast<uint32_t>(got);
    const uint32_t written = WriteAcrossAtEnd(piece.get(), n);
    done += written;
    if (written < n || n < want) break;
  }
  SetLoaded(done, stepCount);
  return done;
}

bool CEventMngr::ResumeRecording() {
  if (recState_ != rsIdle || !HasBuffer() || !FenceCutPacket()) return false;
  recState_ = rsRecording;
  return true;
}

bool CEventMngr::FenceCutPacket() {
  PacketWalker walker(bytes_, 0, committedEnd_);
  PacketInfo info;
  PacketStatus status;
  while ((status = walker.Next(info)) == PacketStatus::kOk) {
  }
  // A pair without a length stops every walk where it stands already; a
  // packet whose code bytes, length fields or block the end cuts does not.
  const bool cut =
      status == PacketStatus::kCutCode || status == PacketStatus::kPastEnd ||
      (status == PacketStatus::kNoLength && LengthRuleOf(info.category, info.code).Known());
  if (!cut) return true;
  if (committedEnd_ != writePos_ || committedEnd_ > UINT32_MAX - sizeof kFencePair) return false;
  // The record grows by the fence, then the cut packet's bytes move up by
  // as much, from the end down, a segment's worth at a time.
  const uint32_t at = walker.Position(), end = committedEnd_;
  if (WriteAcrossAtEnd(kFencePair, sizeof kFencePair) != sizeof kFencePair) return false;
  std::vector<uint8_t> piece(std::min(segmentSize_, end - at));
  for (uint32_t top = end; top > at;) {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(piece.size()), top - at);
    top -= n;
    if (ReadAcross(top, piece.data(), n) != n ||
        WriteAcross(top + sizeof kFencePair, piece.data(), n) != n)
      return false;
  }
  if (WriteAcross(at, kFencePair, sizeof kFencePair) != sizeof kFencePair) return false;
  committedEnd_ = loadedEnd_ = writePos_;
  return true;
}

bool CEventMngr::SetLoaded(uint32_t length, int32_t stepCount) {
  if (length > writePos_) return false;
  writePos_ = committedEnd_ = loadedEnd_ = length;
  // Every step holds at least one packet of two bytes or more; a count the
  // bytes cannot hold comes from a damaged file.
  const int32_t most = static_cast<int32_t>(length / 2);
  stepCount_ = stepCount <= 0 ? 0 : stepCount < most ? stepCount : most;
  playPos_ = 0;
  playStepCount_ = 0;
  return true;
}

// ---- flags words --------------------------------------------------------------------

bool CEventMngr::ScanProtectFlag(bool set, bool& query) {
  return ScanFlagWord(bytes_, set, query, kFlagProtected, imagePacketCount_);
}

bool CEventMngr::ScanImageFlag(bool set, bool& query, bool keepLoaded) {
  return ScanFlagWord(bytes_, set, query, kFlagImagesAllowed, imagePacketCount_,
                      keepLoaded ? loadedEnd_ : 0);
}

// ---- state packets ------------------------------------------------------------------

namespace {

// What WriteStateIfChanged needs of a state code, looked up once per code:
// its cache, its valid bit, and whether it is a fixed-length packet that the
// comparison serves.
struct StateSlot {
  uint16_t offset = 0;
  uint8_t length = 0;  // 0: no cache
  bool comparable = false;
  uint32_t bit = 0;
};

const std::array<StateSlot, 256>& StateSlots() {
  static const std::array<StateSlot, 256> slots = [] {
    std::array<StateSlot, 256> table{};
    uint16_t offset = 0;
    for (const CacheSlot& c : kCacheSlots) {
      if (!c.length) continue;
      StateSlot& slot = table[c.code];
      slot.offset = offset;
      slot.length = c.length;
      offset = static_cast<uint16_t>(offset + c.length);
      // Only the fixed-length state packets are compared; the definitions,
      // the gradation and the font name carry payloads and are written by
      // their own writers.
      slot.comparable = StateValidBit(c.code, slot.bit) == StateCodeKind::kWithBit &&
                        LengthRuleOf(evcat::kState, c.code).kind == PacketLengthRule::kFixed &&
                        LengthRuleOf(evcat::kState, c.code).base == c.length;
    }
    return table;
  }();
  return slots;
}

}  // namespace

std::span<uint8_t> CEventMngr::StateCache(uint8_t code) {
  const StateSlot& slot = StateSlots()[code];
  if (!slot.length) return {};
  return std::span<uint8_t>(stateCaches_.data() + slot.offset, slot.length);
}

int CEventMngr::WriteStateIfChanged(uint8_t code, const void* block, uint32_t length, bool force) {
  const StateSlot& slot = StateSlots()[code];
  if (!slot.comparable || slot.length != length || !block) return 2;
  uint8_t* cache = stateCaches_.data() + slot.offset;
  if (!force && (validWord_ & slot.bit) && std::memcmp(cache, block, length) == 0) return 0;
  std::memcpy(cache, block, length);
  validWord_ |= slot.bit;
  if (IsRecording() && !AppendPacketCode(evcat::kState, code, cache, length)) {
    // Not in the record after all: write it again next time.
    validWord_ &= ~slot.bit;
    return 2;
  }
  return 1;
}

}  // namespace kp
