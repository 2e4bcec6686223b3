// CEventMngr: the event record of one document.
//
// While the user draws, the recorder appends one packet per document
// operation to an in-memory byte record (packet layout: events/packet_format.h).
// The record lives in fixed-size segments that never move once written, so
// the record grows without copying. Packets are grouped into steps, the unit
// of undo: the state packets written for an operation, then the operation's
// packet. Committing a step pushes its start onto a ring (StepStarts); undo
// cuts the record back to the start of the last step and redo restores it,
// both by moving positions only, in step with the document's own undo.
//
// Positions are unsigned 32-bit byte offsets into the record. Invariants
// after every successful write: WritePos ≤ Allocated − 1 (the segment that
// holds WritePos always exists), CommittedEnd ≤ WritePos, and the current
// record of StepStarts is the start of the last committed step.
//
// This file holds the store: segments, positions, steps, the identifier maps
// and the flags scans. Recording operations and playback are methods of the
// same class kept in their own source files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "events/packet_format.h"
#include "raster/bytestream.h"
#include "raster/mapdd.h"
#include "raster/memory.h"
#include "raster/ring.h"

namespace kp {

class TPaper;
class TStroke;
class CToneMngr;

// One fixed-size block of the record.
class CMemSeg {
 public:
  // Allocates size bytes (zero-filled); IsValid() is false when that failed.
  explicit CMemSeg(uint32_t size);
  bool IsValid() const { return static_cast<bool>(buffer_); }
  uint32_t Size() const { return size_; }
  const uint8_t* Data() const { return buffer_.get(); }
  // Copy min(length, Size() − offset) bytes; 0 without memory or when the
  // offset is not below the size.
  uint32_t WriteAt(uint32_t offset, const void* data, uint32_t length);
  uint32_t ReadAt(uint32_t offset, void* dest, uint32_t length) const;

 private:
  GuardedPtr<uint8_t> buffer_;
  uint32_t size_;
};

// Recording states (RecState).
enum TRecState : uint8_t {
  rsIdle = 0,
  rsRecording = 1,
  rsPlaying = 2,
  rsEndMarker = 3,  // the end marker (2,255) is written
};

// The valid bits and status bits of the recorder, as SnapshotValidBits
// copies them.
struct TValidSnapshot {
  uint32_t bits = 0;   // ValidA, ValidB, ValidC, StatusBits from the low byte up
  uint8_t status = 0;  // the further status byte
};

class CEventMngr {
 public:
  // Format version of a record made by this program.
  static constexpr uint8_t kRecordVersion = 42;
  // What a document gives: 1 MB expected, 64 KB segments.
  static constexpr uint32_t kDocumentExpectedBytes = 1048576, kDocumentSegmentSize = 65536;

  // An empty recorder; no segment and no ring memory yet. A segment size of
  // 0 makes a recorder that is not valid (every operation fails).
  CEventMngr(TPaper* paper, uint32_t expectedBytes, uint32_t segmentSize);
  ~CEventMngr();
  CEventMngr(const CEventMngr&) = delete;
  CEventMngr& operator=(const CEventMngr&) = delete;

  // ---- construction and state ----

  // Deletes every segment and empties the record: positions, step count,
  // step ring, valid and status bits, RecState 0, and the definitions known
  // to have been written (patterns, nibs), so that a new record never refers
  // to a definition it does not hold. True when valid and the ring is ready.
  bool Reset();
  bool Clear() { return Reset(); }
  // Reset; allocates the step ring; keeps the stroke and tone set (not
  // owned); adds the first segment.
  bool Prepare(TStroke* stroke, CToneMngr* toneSet, int32_t ringCapacity, int32_t ringReserve);
  // Prepare, RecState 1, then the application status packet (0,0); false
  // only when Prepare or that write fails.
  bool StartRecording(TStroke* stroke, CToneMngr* toneSet, int32_t ringCapacity,
                      int32_t ringReserve);
  // Resizes the step ring keeping the newest steps.
  bool SetUndoDepth(int32_t capacity, int32_t reserve);
  // The ring capacity (and reserve) a document uses for an undo depth.
  static int32_t RingSizeForUndoLevels(int32_t undoLevels) {
    return undoLevels + 34 > 8 ? undoLevels + 34 : 8;
  }
  bool IsValid() const { return segmentSize_ != 0 && stepStarts_ != nullptr; }
  bool HasBuffer() const;
  bool IsRecording() const { return recState_ == rsRecording; }
  bool IsRecordingReady() const { return HasBuffer() && IsRecording(); }
  TPaper* Paper() const { return paper_; }
  TStroke* RecordStroke() const { return recordStroke_; }
  CToneMngr* ToneSet() const { return toneSet_; }

  // ---- byte access ----

  // Appends one segment; false when its memory cannot be had or the record
  // would pass 4 GB.
  bool AddSegment();
  // True when WritePos + bytes < Allocated, else AddSegment.
  bool EnsureRoom(uint32_t bytes);
  // Segment index and offset of a position.
  uint32_t SegmentOf(uint32_t position, uint32_t& offset) const;
  // Writes at most one segment's worth across at most one seam; returns the
  // bytes written (0 for length 0 or above the segment size). Beyond
  // WritePos it first makes room. Does not move WritePos.
  uint32_t WriteAt(uint32_t position, const void* data, uint32_t length);
  uint32_t Write(const void* data, uint32_t length) { return WriteAt(writePos_, data, length); }
  // Any length, piece by piece; raises WritePos to the end of what it wrote.
  uint32_t WriteAcross(uint32_t position, const void* data, uint32_t length);
  uint32_t WriteAcrossAtEnd(const void* data, uint32_t length) {
    return WriteAcross(writePos_, data, length);
  }
  // Reads at most one segment's worth; 0 unless position + length ≤ WritePos.
  uint32_t ReadAt(uint32_t position, void* dest, uint32_t length) const;
  // Any length, piece by piece, stopping at the first short piece.
  uint32_t ReadAcross(uint32_t position, void* dest, uint32_t length) const;
  // Copies record bytes (at most up to WritePos) to a stream, segment by
  // segment; stops at the first short write. Returns the bytes written.
  uint32_t WriteToStream(TStream& stream, uint32_t position, uint32_t length) const;
  uint32_t WriteCommittedToStream(TStream& stream) const {
    return WriteToStream(stream, 0, committedEnd_);
  }
  // ceil(CommittedEnd / SegmentSize): the segments a section writer reads.
  int32_t SegmentsUsed() const;
  int32_t SegmentCount() const { return static_cast<int32_t>(segments_.size()); }
  // The segment at an index, nullptr outside.
  const CMemSeg* Segment(int32_t index) const;

  // ---- packets and steps ----

  // When not recording: true, nothing written. Else the two code bytes, the
  // fixed block (at most a segment) and the payload; false on a short write.
  // Bytes written over the part of the record that redo would restore are
  // kept aside until the step is committed, so that a step taken back
  // leaves that part as it was (redo stays possible).
  bool WritePacketRaw(const uint8_t code[2], const void* block, uint32_t blockLength,
                      const void* payload, uint32_t payloadLength);
  // WritePacketRaw; on failure the packet leaves no trace (WritePos returns
  // to where it began) and, for an unexpected exception, the user is warned.
  // RecState stays 1 either way.
  bool AppendPacket(const uint8_t code[2], const void* block, uint32_t blockLength,
                    const void* payload, uint32_t payloadLength);
  // AppendPacket without committing (state packets, stroke begin, full point
  // batches).
  bool AppendPacketCode(uint8_t category, uint8_t code, const void* block, uint32_t blockLength,
                        const void* payload = nullptr, uint32_t payloadLength = 0);
  // When not recording: true. Else appends the packet and commits the step
  // with the payload; a packet whose payload cannot be written is removed.
  bool RecordPacket(const uint8_t code[2], const void* block, uint32_t blockLength,
                    const void* payload, uint32_t payloadLength);
  bool RecordPacketCode(uint8_t category, uint8_t code, const void* block, uint32_t blockLength,
                        const void* payload = nullptr, uint32_t payloadLength = 0);
  // Writes the payload (when given) at WritePos, then CommitPacket. A short
  // payload write puts WritePos back and commits nothing.
  bool CommitWithPayload(const void* payload, uint32_t length);
  // Ends the step: its start goes onto the ring, StepCount + 1 and
  // CommittedEnd := WritePos. Only here do the steps that redo could
  // restore go: a step that is written but never committed takes nothing
  // away from them.
  bool CommitPacket();
  // The length rule applied to the block at blockPosition; −1 when the pair
  // has no length or the needed part of the block is not in the record.
  int64_t PacketParamSize(const uint8_t code[2], uint32_t blockPosition) const;
  // The code bytes of the first packet of another category than 0 in the
  // last committed step.
  bool LastStepCode(uint8_t code[2]) const;
  // Clears the valid bit of every state packet in [position, position +
  // length) and forgets the pattern and nib identifiers defined there; false
  // on a packet that cannot be measured or an unknown state code.
  bool ClearValidBits(uint32_t position, uint32_t length);
  // Removes the last step for good (it cannot be redone).
  bool PopRecordedStep();
  // Moves the record back or forward by one step; the bytes stay in place.
  // A step being written and not yet committed is taken back first.
  bool UndoStep();
  bool RedoStep();
  // Steps undo can still remove: the ring's back count.
  int32_t BackCount() const { return stepStarts_->BackCount(); }
  // Steps redo can restore: the ring's forward count − 1, at least 0.
  int32_t RedoCount() const;
  // Drops the steps that redo could restore; true when there were any.
  bool DiscardRedo();
  void SnapshotValidBits(TValidSnapshot& snapshot) const;
  // When recording: the end marker (2,255) as a step, RecState 3.
  bool WriteEndMarker();
  // When RecState is 3 and the last step is (2,255): removes it, RecState 1.
  bool RemoveEndMarker();
  // Deletes the segments after the one that holds WritePos.
  bool TrimSegments();
  // The record's format version; the event file extension that goes with
  // it: ".ke4" from 32 up, ".kes" below 16, ".ke3" between.
  uint8_t EventFileExt(std::string& extension) const;

  // ---- recording of document operations (events/record_document.cpp) ----
  // Each writes its packet as one step when recording and reports true then;
  // false when the write failed (nothing of it stays). The state groups that
  // precede these packets in a full record are written by the state writers
  // of the recording code.

  // (2,1) the background colour; false when not recording.
  bool RecordBackgroundColor(uint32_t colour);
  // (2,8) a new canvas; true (nothing written) when not recording. The two
  // flags are stored as 0 when set and 0xFF otherwise.
  bool RecordNewCanvas(int32_t canvasWidth, int32_t canvasHeight, int32_t layerWidth,
                       int32_t layerHeight, int32_t resolution, bool noBackground,
                       bool transparent);
  // (2,254) the start of recording; true (nothing written) when not recording.
  bool WriteRecordingStart();
  // Removes what was appended since position without being committed (a
  // command that could not finish its step): WritePos returns there and the
  // state packets in between lose their valid bits, so that they are written
  // again. False, nothing changed, unless CommittedEnd ≤ position ≤ WritePos.
  bool RollBackTo(uint32_t position);

  // ---- loading ----

  // Reset, an empty ring, the first segment.
  bool BeginLoad();
  // BeginLoad, then length bytes from the stream (fewer when it ends), then
  // SetLoaded with what was read. Returns the bytes read.
  uint32_t LoadFromStream(TStream& stream, uint32_t length, int32_t stepCount);
  // The loaded record is length bytes of stepCount steps; its steps cannot
  // be undone. False (nothing changed) when length exceeds what was written.
  bool SetLoaded(uint32_t length, int32_t stepCount);
  // A loaded record (idle, with its buffer) goes on recording after its
  // last step: RecState 1. Its own steps still cannot be undone; steps
  // recorded from now on can. False, nothing changed, otherwise.
  bool ResumeRecording();
  // The version byte and flags word of the section the record came from.
  void SetFileInfo(uint8_t version, uint16_t flags) {
    version_ = version;
    fileFlags_ = flags;
  }

  // ---- flags words ----

  // Sets or clears (set) the protection bit of every flags word in place,
  // or with query true on entry, tells whether any word carries it. The bit
  // is obfuscation, not access control: it keeps a record out of unattended
  // replay, but anyone with the file can clear it.
  bool ScanProtectFlag(bool set, bool& query);
  // The same for the bit that allows images in unattended replay; a query
  // also counts the image packets.
  bool ScanImageFlag(bool set, bool& query);
  int32_t ImagePacketCount() const { return imagePacketCount_; }

  // ---- fields ----

  uint8_t RecState() const { return recState_; }
  uint8_t Version() const { return version_; }
  uint16_t FileFlags() const { return fileFlags_; }
  uint32_t SegmentSize() const { return segmentSize_; }
  uint32_t Allocated() const { return allocated_; }
  uint32_t WritePos() const { return writePos_; }
  uint32_t CommittedEnd() const { return committedEnd_; }
  int32_t StepCount() const { return stepCount_; }
  // ValidA | ValidB << 8 | ValidC << 16 | StatusBits << 24.
  uint32_t ValidWord() const { return validWord_; }
  const CRingBufDWORD& StepStarts() const { return *stepStarts_; }
  const CMapDD& KnownPatterns() const { return knownPatterns_; }
  const CMapDD& KnownNibs() const { return knownNibs_; }
  CMapDD& KnownPatterns() { return knownPatterns_; }
  CMapDD& KnownNibs() { return knownNibs_; }
  uint32_t PlayPos() const { return playPos_; }
  int32_t PlayStepCount() const { return playStepCount_; }

  // The record's bytes [0, WritePos) for the packet walk, the flags scans and
  // the dump.
  EventBytes& Bytes() { return bytes_; }
  const EventBytes& Bytes() const { return bytes_; }

  // ---- state packets ----

  // The cache of a state packet: the block last written for it; empty for
  // the codes without one.
  std::span<uint8_t> StateCache(uint8_t code);
  // Writes the state packet (0, code) unless its valid bit is set and block
  // equals its cache (always with force): the cache takes the block, the bit
  // is set, and when recording the packet is appended. 0 unchanged, 1
  // written, 2 the append failed.
  int WriteStateIfChanged(uint8_t code, const void* block, uint32_t length, bool force = false);

 private:
  class RecordBytes final : public EventBytes {
   public:
    explicit RecordBytes(CEventMngr& owner) : owner_(owner) {}
    uint32_t Size() const override { return owner_.writePos_; }
    bool Read(uint32_t position, void* dest, uint32_t length) const override;
    bool Overwrite(uint32_t position, const void* source, uint32_t length) override;

   private:
    CEventMngr& owner_;
  };

  CMemSeg* SegmentAt(uint64_t index) const;
  void ForgetDefinitions();
  // Segment bytes copied out of or into the record whatever WritePos is;
  // the range must lie in the allocated segments.
  void CopyOut(uint32_t position, uint8_t* dest, uint32_t length) const;
  void CopyIn(uint32_t position, const uint8_t* source, uint32_t length);
  // The end of the bytes that redo would restore (CommittedEnd when there
  // are none).
  uint32_t RedoPartEnd() const;
  // Before a write that ends at end: the bytes of the redo part it will
  // cover are kept aside; when there is no memory for them, the redo part
  // is given up instead.
  void KeepRedoBytes(uint64_t end);
  // WritePos goes back to position; the redo bytes kept aside from there on
  // are written back.
  void RewindTo(uint32_t position);
  // Forgets the redo bytes kept aside (the step was committed, or the redo
  // part is gone); the block for them is one segment again.
  void DropKeptRedoBytes();

  TPaper* paper_;
  TStroke* recordStroke_ = nullptr;
  CToneMngr* toneSet_ = nullptr;
  CMapDD knownPatterns_{10};
  CMapDD knownNibs_{10};
  uint8_t recState_ = rsIdle;
  uint8_t version_ = kRecordVersion;
  uint16_t fileFlags_ = 0;
  uint32_t segmentSize_;
  std::unique_ptr<CRingBufDWORD> stepStarts_;
  std::vector<std::unique_ptr<CMemSeg>> segments_;
  uint32_t allocated_ = 0;
  uint32_t writePos_ = 0;
  uint32_t committedEnd_ = 0;
  int32_t stepCount_ = 0;
  // The redo part's bytes that the step being written has covered, from
  // CommittedEnd on (KeepRedoBytes, RewindTo).
  GuardedPtr<uint8_t> keptRedo_;
  uint32_t keptRedoSize_ = 0, keptRedoCapacity_ = 0;
  uint32_t validWord_ = 0;
  uint8_t status2_ = 0;
  int32_t imagePacketCount_ = 0;
  // Playback position fields, cleared with the record.
  uint32_t playPos_ = 0;
  uint32_t playStepStart_ = 0;
  int32_t playStepCount_ = 0;
  std::array<uint8_t, 320> stateCaches_{};
  RecordBytes bytes_{*this};
};

}  // namespace kp
