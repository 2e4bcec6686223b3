// CEventPlayer: a document replays its event record step by step.
//
// The player feeds the packets of the document's record (events/) back
// into the same document operations that recorded them, with recording
// off. It owns the replay's own stroke, nib, pen renderer, tone set and
// gradation stops, made from the record's state packets, and installs them
// on the document for the time it plays (TPaper::SetReplayObjects), so that
// replay never touches the tool window's settings.
//
// The document window starts playback (PlayStart), then calls PlayTick
// once per timer tick and from its idle handler, reads the change hints of
// each tick to refresh its panels, and stops playback (PlayStop) at the
// end, on an error or when the user asks. A tick that fails (3) ends
// playback: later ticks answer 3 at once without reading, and PlayStop
// cuts the record where the error was met.
//
// Every packet is measured against the record before it is read, and every
// size, count, index and value it carries is checked against the packet and
// the document before anything changes: a bad packet fails its handler
// with the document as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/commands/command.h"
#include "document/replay_objects.h"
#include "events/packet_codes.h"
#include "filters/old_filters.h"
#include "paint/gradation.h"

namespace kp {

class CEventMngr;
class CPenRender;
class CPenShapeObj;
class CToneMngr;
class TChannel;
class TFlowImage;
class TMTC;
class TPaper;
class TStroke;
struct TCommandRow;

// How the program runs while it plays: with a user, or unattended (render
// mode replays a record into a picture; viewer mode only shows it).
enum class TPlayMode : uint8_t { kInteractive, kRender, kViewer };

// PlayStart results.
inline constexpr uint8_t kPlayStarted = 0, kPlayFailed = 1, kPlayFileError = 2,
                         kPlayPacketError = 3, kPlayVersionError = 4, kPlayProtected = 5,
                         kPlayImageRefused = 6;
// PlayTick results.
inline constexpr uint8_t kTickPlayed = 0, kTickPaused = 1, kTickEnd = 2, kTickError = 3;

// What the last tick changed (ChangeHints), for the document window: what
// a command changes (its TCommandChange bits, which the window redraws by,
// model/command_refresh.h), and the replay's stroke and nib settings.
inline constexpr uint32_t kHintLayerList = kChangesLayerList, kHintLayerPixels = kChangesLayerPixels,
                          kHintImage = kChangesImage, kHintCurrentLayer = kChangesCurrentLayer,
                          kHintCurrentMask = kChangesCurrentMask, kHintCanvasSize = kChangesCanvasSize,
                          kHintEverything = kChangesEverything, kHintStroke = 1u << 8,
                          kHintNib = 1u << 9;

class CEventPlayer final : public IReplayObjects {
 public:
  // The document and its work image (the window's when flow is null).
  CEventPlayer(TPaper& paper, TFlowImage* flow, TPlayMode mode);
  // A player still playing stops, keeping the record where it was.
  ~CEventPlayer() override;
  CEventPlayer(const CEventPlayer&) = delete;
  CEventPlayer& operator=(const CEventPlayer&) = delete;

  // Loads the event file into the document's recorder and starts: 0
  // started at a canvas packet, 1 any other failure (also a record whose
  // first operation does not make the canvas, after its state packets were
  // applied), 2 the file could not be read, 3 a packet check failed, 4 the
  // file is of a newer version, 5 a protected record in render mode, 6 a
  // record with images not allowed unattended.
  uint8_t PlayStart(const std::string& path);
  // The same for the record already in the document's recorder.
  uint8_t PlayStartLoaded();
  // The text for a PlayStart result.
  static std::string PlayStartMessage(uint8_t result);

  // One timer step: 0 a step (or a point) played, 1 paused, 2 the end
  // marker was read, 3 error (playback over).
  uint8_t PlayTick();
  // Draws the rest of an open replay stroke at once.
  uint8_t FinishStroke();
  // Ends playback. Where it stopped before the end, the record is cut there
  // (nothing beyond can be redone; the replayed steps can be undone) and
  // the document records on from there; after the end the end marker goes
  // too. keep leaves a marker read at the end in the record.
  bool PlayStop(bool keep);

  bool IsPlaying() const;
  bool IsPlaybackPaused() const { return IsPlaying() && paused_; }
  void SetPaused(bool paused) { paused_ = paused; }
  // The window sets it from its playback speed before every tick.
  void SetPointByPoint(bool flag) { pointByPoint_ = flag; }
  bool ReplayStrokeChanged() const;
  bool ClearReplayStrokeChanged(bool value);
  // Has the window show the replay's tools (nib, colours, the renderer's
  // 16-byte drawing record and the stroke manager's 24-byte parameters).
  void ShowReplayTools();

  uint32_t ChangeHints() const { return changeHints_; }
  // Category × 256 + code of the last packet the tick played.
  uint16_t LastCode() const { return lastCode_; }
  // The clock at the last packet read (milliseconds).
  uint32_t ClockStamp() const { return clockStamp_; }
  bool Played() const { return played_; }
  bool Protected() const { return protected_; }
  bool Failed() const { return failed_; }
  // major × 100 + minor of the record's application status (200 without).
  int32_t RecordVersion() const override { return appVersion_; }

  // ---- one packet (exposed for the tests of the driver) ----
  // Reads and dispatches one packet.
  bool PlayStep(uint8_t code[2]);
  // PlayStep while the packet read is a state packet.
  bool StepSkippingState(uint8_t code[2]);
  // StepSkippingState: 3 on failure, 2 when the end marker was read, else 0.
  uint8_t PlayNextStep(uint8_t code[2]);

  // ---- the replay objects the document uses while the record plays ----
  TStroke* ReplayStroke() override { return stroke_.get(); }
  CPenRender* ReplayPenRender() override { return penRender_.get(); }
  CPenShapeObj* ReplayPenShape() override;
  CToneMngr* ReplayToneSet() override { return toneSet_.get(); }
  CColorSlotGroup& ReplaySlots() override { return slots_; }
  int32_t StateLayer() const override { return stateLayer_; }
  bool TakeColourRange(std::vector<uint8_t>& bytes) override;

 private:
  // PlayStep's work; a memory or renderer failure leaves it by an exception.
  bool PlayStepFrom(uint32_t start, uint8_t code[2]);
  struct TBody;
  bool MakeReplayObjects();
  void FreeReplayObjects();
  bool CommitPlayStep();
  void Fail();
  uint8_t ContinueStroke();
  bool Dispatch(uint8_t category, uint8_t code, const TBody& body);
  // The packet of a command object made into its command and run with a
  // replay context.
  bool PlayCommand(const TCommandRow& row, const TBody& body);
  // Category 0.
  bool PlayState(StateCode code, const TBody& body);
  bool PlayToneDefinition(const TBody& body);
  bool PlayToneReference(const TBody& body);
  bool PlayGradationStops(const TBody& body);
  bool PlayNibDefinition(const TBody& body);
  bool PlayNibReference(const TBody& body);
  bool RebuildBitmapNib(int32_t index, int32_t scale, uint32_t id);
  // Packed 8-bit pixels into a new channel of width × height.
  std::unique_ptr<TChannel> UnpackChannel(const uint8_t* packed, uint32_t packedLength,
                                          int32_t width, int32_t height);
  // Strokes.
  bool BeginReplayStroke(uint8_t category, const TBody* body);
  bool PlayPointBatch(uint8_t category, uint8_t count, const TBody& body);
  bool DrawPoint(int32_t index);
  void EndReplayStroke();
  void UndoFigure();
  // The record's start and end markers.
  bool PlayMarker(uint8_t code, const TBody& body);
  // The filters (playback/play_filters.cpp).
  bool PlayFilterPacket(uint8_t category, uint8_t kind, const TBody& body);
  bool PlayFloor(const TBody& body);
  // The protection flag the listed kinds take: the layer's transparency
  // protection in records of 2.07 and later.
  uint8_t FilterKeep(uint8_t kind, int32_t layer) const;
  bool ValidLayer(int32_t index) const;

  TPaper& paper_;
  TFlowImage* flow_;
  CEventMngr& events_;
  TPlayMode mode_;

  bool played_ = false, protected_ = false, failed_ = false;
  uint32_t clockStamp_ = 0;
  uint32_t changeHints_ = 0;
  uint16_t lastCode_ = 0;
  int32_t appVersion_ = 200;
  bool appStatusSeen_ = false;

  // Status: paused, point by point asked for, started at a canvas packet,
  // the end marker read; the open stroke: open, its first point drawn,
  // point by point for it, its final batch being drawn, a figure stroke.
  bool paused_ = false, pointByPoint_ = false, startedAtCanvas_ = false, endRead_ = false;
  bool strokeOpen_ = false, strokeDrawn_ = false, strokePointByPoint_ = false;
  bool finalPending_ = false, figure_ = false;
  int32_t strokeProcedure_ = 2;
  uint8_t savedSmoothing_ = 0;
  // The current point batch: x, y, pressure; points of it drawn.
  float batch_[3 * 16] = {};
  int32_t batchCount_ = 0, playedPoints_ = 0;
  bool lastWasBatch_ = false;

  // The replay objects.
  std::unique_ptr<TStroke> stroke_;
  std::unique_ptr<CPenShapeObj> nib_, bitmapNib_;
  std::vector<std::unique_ptr<TChannel>> nibImages_;
  std::unique_ptr<CPenRender> penRender_;
  std::unique_ptr<CToneMngr> toneSet_;
  CColorSlotGroup slots_;
  // Identifier → index in the tone set / in nibImages_.
  std::unordered_map<uint32_t, int32_t> knownPatterns_, knownNibs_;
  // The floor's pictures, from their packets (128, 129) to the floor.
  TFloorPicture floorTexture1_, floorTexture2_;
  std::vector<uint8_t> colorRange_;
  bool colorRangeValid_ = false;
  // The layer and mask of the last (0,8) (−1 until one was read).
  int32_t stateLayer_ = -1, stateMask_ = -1;
};

}  // namespace kp
