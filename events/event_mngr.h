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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "events/packet_format.h"
#include "events/record_source.h"
#include "raster/bytestream.h"
#include "raster/geometry.h"
#include "raster/mapdd.h"
#include "raster/memory.h"
#include "raster/ring.h"

namespace kp {

class TPaper;
class TChannel;
class TCommandPacket;
class TMTC;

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
  // StatusBits bit 1 in the valid word: a recorded stroke is open.
  static constexpr uint32_t kStatusStrokeOpen = 1u << 25;
  // (0,8)'s valid bit, which MarkLayerStateStale clears.
  static constexpr uint32_t kLayerStateBit = 0x20;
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
  // owned) and takes the document's stroke manager and pen renderer from the
  // source; adds the first segment.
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
  // Its counterpart for a step that comes back: the pattern and nib
  // identifiers defined in [position, end) are known again at the places of
  // their definitions. False (nothing remembered) on a packet that cannot
  // be measured or a map that cannot grow.
  bool RememberDefinitions(uint32_t position, uint32_t end);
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

  // ---- recording ----
  //
  // A recorded operation is one step: the state packets whose settings
  // changed since they were last written, then the operation's packet, which
  // commits the step. The settings are read through the source (SetSource).
  // Each operation writes nothing when not recording (RecState other than 1)
  // and then reports false, except where noted. A code outside an
  // operation's own list writes nothing and reports false. When any packet of
  // a step cannot be written, everything the operation wrote is taken back
  // (RollBackTo) and it reports false: the record holds whole steps only,
  // and the caches, valid bits and known definitions match what it holds.
  // The recorder reports; the document decides (TPaper::RunRecorded).
  //
  // Layer and mask arguments are indexes, written as 16-bit words. Names are
  // UTF-8 and written in the build's code page, zero-terminated and padded
  // to an even length.

  // Where the settings are read; nullptr reads the defaults of a fresh
  // document, stroke and renderer. Not owned.
  void SetSource(IRecordSource* source) { source_ = source; }
  IRecordSource* Source() const { return source_; }
  // Stores and returns the document's stroke manager (from the source); the
  // document calls it when it binds another one.
  CStrokeMngr* TakeStrokeManager();
  CStrokeMngr* StrokeManager() const { return strokeMngr_; }
  CPenRender* PenRender() const { return penRender_; }

  // State writers: 0 unchanged, 1 written, 2 write failed.
  int WriteTonePattern();
  int WriteTonePatternDefinition(const TRecTonePattern& pattern);
  // Unless forced, only when the cached flags word says the stroke uses a
  // gradation; never when the last stops written equal the current ones.
  int WriteGradation(bool force);
  int WriteNib();
  int WriteNibDefinition(const TRecNibState& nib);
  // The three groups, in this order: document (0,0) (0,2) (0,3) (0,4) (0,5)
  // (0,8) (0,12), the tone pattern, the gradation; tool (0,13) (0,16)
  // (0,17) (0,18); pen (0,48) (0,50) (0,52) (0,53), the nib, (0,56) (0,57)
  // (0,58) (0,60). (0,8) is written every time. False when a member failed
  // (the group stops there); true when not recording.
  bool WriteAppState();
  bool WriteToolState();
  bool WritePenState();
  bool WritePendingState();

  // The state word and status byte go to the snapshot, then the current
  // layer and mask are marked to be written again before the next packet.
  void MarkLayerStateStale(TValidSnapshot& snapshot);
  // A recorded stroke is open (between BeginStroke and EndStroke).
  bool InStroke() const { return (validWord_ & kStatusStrokeOpen) != 0; }
  // major × 100 + minor of the cached (0,0) when it is valid, else 200.
  int32_t RecordedAppVersion();
  // The gradation stops last written as (0,40) (24 bytes each).
  const std::vector<uint8_t>& ColorSlots() const { return colorSlots_; }
  // The font name last written as (0,33).
  const std::string& FontName() const { return fontName_; }
  // A replayed (0,33): its name becomes the last written one.
  void KeepFontName(std::string name);

  // ---- the record's start and the commands' steps (events/record_document.cpp) ----

  // (2,254) after the document group; true (nothing written) when not
  // recording.
  bool WriteRecordingStart();
  // A document command's step (events/command_packet.h): the step's own
  // state packets, its groups, the gradation when the packet asks for it,
  // then the packet, which commits the step. False, nothing written, when
  // not recording or for a packet whose code does not take its codec's
  // layout; on a failed write everything is taken back (false).
  bool RecordCommand(const TCommandPacket& packet);

  // ---- filters (events/record_paint.cpp) ----

  // (32..35, kind) with 0, 2, 4 or 6 parameters of 32 bits; the kinds of
  // each category's own list.
  bool RecordFilter0(int32_t layer, int32_t mask, uint8_t kind);
  bool RecordFilter8(int32_t layer, int32_t mask, uint8_t kind, uint32_t p1, uint32_t p2);
  bool RecordFilter16(int32_t layer, int32_t mask, uint8_t kind, uint32_t p1, uint32_t p2,
                      uint32_t p3, uint32_t p4);
  bool RecordFilter24(int32_t layer, int32_t mask, uint8_t kind, uint32_t p1, uint32_t p2,
                      uint32_t p3, uint32_t p4, uint32_t p5, uint32_t p6);
  // (38, kind) for the extended kinds but the floor: the 50-byte record (layer and mask
  // at 0 and 2, payload length at 4) and its payload of that length.
  bool RecordFilter50(uint8_t kind, const uint8_t* record, std::span<const uint8_t> payload);
  // A texture picture of the floor filter.
  struct TFloorTexture {
    int32_t resolution = 0;        // the document's resolution when it was taken
    const TMTC* picture = nullptr;  // not owned; null when none
    std::string_view name;
  };
  // (0,128) and (0,129) for the textures the 63-byte floor record uses,
  // then (38,40) with the record as payload.
  bool RecordFloorFilter(int32_t layer, int32_t mask, const uint8_t* floorRecord,
                         const TFloorTexture& ceiling, const TFloorTexture& floor);

  // ---- strokes (events/record_paint.cpp) ----

  // The three groups, then the begin packet (not committed); the point is
  // buffered. Category 23 or 48 (24 or 49 for a figure stroke) by the
  // document's stroke procedure.
  bool BeginStroke(float x, float y, float pressure);
  // Buffers the point; a full buffer is first written as (17,16). Only
  // while a recorded stroke is open. A batch that cannot be written removes
  // the whole stroke and closes it (false).
  bool AddStrokePoint(float x, float y, float pressure);
  // The buffered points as (18,n), committing the stroke's step; a final
  // batch that cannot be written removes the whole stroke (false).
  bool EndStroke();
  // Points of the open stroke so far, and its point batches written.
  int32_t StrokePoints() const { return strokePoints_; }
  int32_t StrokeBatches() const { return pointPackets_; }

  // Removes what was appended since position without being committed (a
  // command that could not finish its step): WritePos returns there and the
  // state packets in between lose their valid bits (and their definitions),
  // so that they are written again. False, nothing changed, unless
  // CommittedEnd ≤ position ≤ WritePos.
  bool RollBackTo(uint32_t position);

  // Test seam: consulted with the packet's code bytes before every packet is
  // appended; false refuses the append as a failed write does. Empty: every
  // append goes ahead.
  using AppendFilter = std::function<bool(uint8_t category, uint8_t code)>;
  void SetAppendFilter(AppendFilter filter) { appendFilter_ = std::move(filter); }

  // Told, when a step is committed while recording, the code bytes of each
  // of its packets but the state packets, in their order: the event log
  // panel follows what the document records. Empty: nobody listens.
  using StepListener = std::function<void(uint8_t category, uint8_t code)>;
  void SetStepListener(StepListener listener) { stepListener_ = std::move(listener); }
  // While a hold lives (a command is being run), the steps committed are
  // told when it ends, and only those still recorded then: a step taken
  // back (the command refused, failed or cancelled) never reaches the log.
  class TStepTellHold {
   public:
    explicit TStepTellHold(CEventMngr& events) : events_(events) { ++events_.tellHolds_; }
    ~TStepTellHold();
    TStepTellHold(const TStepTellHold&) = delete;
    TStepTellHold& operator=(const TStepTellHold&) = delete;

   private:
    CEventMngr& events_;
  };
  // While a keep lives (a command is being run), the step it commits does
  // not end the redo part yet: the bytes of it that the step wrote over (and
  // that anything written after the step's commit wrote over), the ring's
  // steps ahead and the ring's slot the step takes are kept until the
  // command stands. Withdraw, once the command's step is taken back
  // (PopRecordedStep) or was never committed, puts the redo part back as
  // it was, so that a command that is refused, fails or is cancelled leaves
  // redo possible; the keep's end without Withdraw lets them go. What the
  // keep could not hold (memory) it does not put back: Withdraw then
  // reports false and redo is gone. Only the outermost keep acts; one begun
  // while not recording or without a redo part keeps nothing.
  class TRedoKeep {
   public:
    explicit TRedoKeep(CEventMngr& events);
    ~TRedoKeep();
    TRedoKeep(const TRedoKeep&) = delete;
    TRedoKeep& operator=(const TRedoKeep&) = delete;
    // True when the redo part is back.
    bool Withdraw();

   private:
    friend class CEventMngr;
    CEventMngr& events_;
    bool active_ = false;
    // The command's step was committed: the redo bytes it (and what came
    // after it) wrote over are held.
    bool committed_ = false;
    CRingBuf::TMark ring_;
    // The ring's current slot as it was (a step committed at step count 0
    // takes that slot, which may hold the redo part's end).
    int32_t current_ = 0;
    int32_t steps_ = 0;
    uint32_t end_ = 0, loadedEnd_ = 0;
    // Where the redo part ended.
    uint32_t redoEnd_ = 0;
  };

  // ---- loading ----

  // Reset, an empty ring, the first segment.
  bool BeginLoad();
  // BeginLoad, then length bytes from the stream (fewer when it ends), then
  // SetLoaded with what was read. Returns the bytes read.
  uint32_t LoadFromStream(TStream& stream, uint32_t length, int32_t stepCount);
  // The loaded record is length bytes of stepCount steps; its steps cannot
  // be undone. False (nothing changed) when length exceeds what was written.
  // A loaded record whose packets do not all walk is kept as it is: a save
  // writes it back with the steps recorded after it (the player refuses it
  // at the place it breaks, as it did before; see ResumeRecording for a
  // record that ends inside a packet).
  bool SetLoaded(uint32_t length, int32_t stepCount);
  // A loaded record (idle, with its buffer) goes on recording after its
  // last step: RecState 1. Its own steps still cannot be undone; steps
  // recorded from now on can. A last packet that the record's end cuts
  // (inside its code bytes, the fields its length is read from, or its
  // block) is fenced off first: kFencePair, a pair without a length, goes
  // in front of it and its bytes move up by two. Without the fence every
  // walk of the record would take the bytes recorded next for the cut
  // packet's missing ones and go on out of step (the flags scans of a save;
  // the replay of the saved file, which could then play them); with it the
  // record stops there for every reader, as the loaded one did, and all its
  // bytes stay, in their order. False when recording cannot go on: not
  // idle, no buffer, or no room for the fence.
  bool ResumeRecording();
  // The version byte and flags word of the section the record came from.
  void SetFileInfo(uint8_t version, uint16_t flags) {
    version_ = version;
    fileFlags_ = flags;
  }

  // ---- playback (the player of playback/ drives the record through these) ----

  // RecState 2: the play position, the step being replayed and the steps
  // replayed go to 0 (the steps are counted again as they are played).
  // False without a record.
  bool BeginPlayback();
  void SetPlayPos(uint32_t position) { playPos_ = position; }
  uint32_t PlayStepStart() const { return playStepStart_; }
  // The step that starts at PlayStepStart goes onto StepStarts (replacing
  // the current record while none was replayed), PlayStepCount + 1 and the
  // next step starts at PlayPos.
  bool CommitPlayStep();
  // The record cut where playback stopped: WritePos and CommittedEnd :=
  // PlayPos, StepCount := PlayStepCount; nothing beyond can be redone.
  bool CutAtPlayPosition();
  void SetRecState(uint8_t state) { recState_ = state; }
  // Sets or clears the valid bit of a state packet (the player fills the
  // caches as it reads).
  void SetStateValid(uint8_t code, bool valid);
  bool IsStateValid(uint8_t code) const;
  void SetStateValid(StateCode code, bool valid) { SetStateValid(CodeByte(code), valid); }
  bool IsStateValid(StateCode code) const { return IsStateValid(CodeByte(code)); }
  // The valid bits, the status bits and the further status byte cleared.
  void ClearValidAndStatus() {
    validWord_ = 0;
    status2_ = 0;
  }
  // When the committed record ends with the end marker (2,255), it goes:
  // as the last step when the ring knows it, else (a loaded record, whose
  // steps the ring does not hold) by cutting the record before it. True
  // when a marker was removed.
  bool DropTrailingEndMarker();

  // ---- flags words ----

  // Sets or clears (set) the protection bit of every flags word in place,
  // or with query true on entry, tells whether any word carries it. The bit
  // is obfuscation, not access control: it keeps a record out of unattended
  // replay, but anyone with the file can clear it.
  bool ScanProtectFlag(bool set, bool& query);
  // The same for the bit that allows images in unattended replay; a query
  // also counts the image packets. With keepLoaded (the mark a save makes),
  // a loaded record that does not walk is left as it is from the packet
  // that breaks to its end, and the steps recorded after it are marked.
  bool ScanImageFlag(bool set, bool& query, bool keepLoaded = false);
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
  std::span<uint8_t> StateCache(StateCode code) { return StateCache(CodeByte(code)); }
  // Writes the state packet (0, code) unless its valid bit is set and block
  // equals its cache (always with force): the cache takes the block, the bit
  // is set, and when recording the packet is appended. 0 unchanged, 1
  // written, 2 the append failed.
  int WriteStateIfChanged(uint8_t code, const void* block, uint32_t length, bool force = false);
  int WriteStateIfChanged(StateCode code, const void* block, uint32_t length,
                          bool force = false) {
    return WriteStateIfChanged(CodeByte(code), block, length, force);
  }
  // The same for a state packet's codec: its encoded block.
  template <class Packet>
  int WriteState(StateCode code, const Packet& packet, bool force = false) {
    const auto block = packet.Encode();
    return WriteStateIfChanged(code, block.data(), static_cast<uint32_t>(block.size()), force);
  }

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

  // The fence of ResumeRecording: true when there was nothing to fence.
  bool FenceCutPacket();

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
  // After the kept step's commit: the bytes of the redo part the keep began
  // with that a write ending at end covers are added to the held ones;
  // without memory for them the keep is lost.
  void KeepHeldRedoBytes(uint64_t end);

  // The source, or one giving the defaults.
  IRecordSource& Src() const;
  // The state blocks built from the source.
  void BuildStateBlock(uint8_t code, uint8_t* block);
  int WriteBuiltState(uint8_t code, bool force = false);
  // Everything appended since start taken back; false.
  bool Fail(uint32_t start);
  // The step listener told of the packets in [start, end).
  void TellStep(uint32_t start, uint32_t end) const;
  // Packs the rect (rows from the top) of a channel into the pack buffer;
  // false when it cannot be packed or its sizes do not fit their fields.
  bool PackChannelRect(const TChannel& channel, const TRectXYWH& rect, uint32_t& packed);
  // The image packet of category 12 or the floor textures, appended.
  bool AppendImagePacket(uint8_t category, uint8_t code, int32_t layer, const TMTC& image,
                         const uint8_t* attributes, std::string_view name);
  // The document group, then a packet ending the step.
  bool RecordAfterAppState(uint8_t category, uint8_t code, const void* block,
                           uint32_t blockLength, const void* payload = nullptr,
                           uint32_t payloadLength = 0);
  // All three groups, then a packet ending the step.
  bool RecordAfterPendingState(uint8_t category, uint8_t code, const void* block,
                               uint32_t blockLength, const void* payload = nullptr,
                               uint32_t payloadLength = 0);
  // Closes the open stroke's bookkeeping.
  void CloseStroke();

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
  // The end of the record that was loaded (0 for one recorded here; never
  // past the start of a step recorded since): the flags-word mark of a save
  // leaves a loaded part that does not walk to its end as it is and marks
  // the steps recorded after it.
  uint32_t loadedEnd_ = 0;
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

  // Recording.
  IRecordSource* source_ = nullptr;
  CPenRender* penRender_ = nullptr;
  CStrokeMngr* strokeMngr_ = nullptr;
  std::vector<uint8_t> colorSlots_;
  std::string fontName_;
  // The open stroke: where its step and its begin packet start, the buffered
  // points (x, y, pressure) and its counters.
  uint32_t strokeStart_ = 0, strokeBegin_ = 0;
  std::array<float, 3 * evp::point_batch::kMaxPoints> pointBuffer_{};
  int32_t bufferedPoints_ = 0, strokePoints_ = 0, pointPackets_ = 0;
  // Packed pixels, reused from one packet to the next (64 KB at first).
  GuardedPtr<uint8_t> packBuffer_;
  uint32_t packBufferSize_ = 0;
  AppendFilter appendFilter_;
  StepListener stepListener_;
  struct THeldTell {
    uint32_t start, end;
    int32_t step;  // the step count it made
  };
  int32_t tellHolds_ = 0;
  std::vector<THeldTell> heldTells_;
  // The live TRedoKeep, the redo bytes the kept command's commit wrote over
  // (from the keep's CommittedEnd on) and whether the redo part went anyway.
  TRedoKeep* redoKeep_ = nullptr;
  GuardedPtr<uint8_t> heldRedo_;
  uint32_t heldRedoSize_ = 0, heldRedoCapacity_ = 0;
  bool redoKeepLost_ = false;
};

}  // namespace kp
