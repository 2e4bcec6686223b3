// The driver of playback: start, the tick with its strokes, stop, the state
// and stroke packets and the markers; the document's packets are its
// commands, made through their table (document/commands/command_table.cpp),
// and the filters' are in playback/play_filters.cpp.
#include "playback/event_player.h"
#include "document/command_context.h"
#include "document/commands/canvas.h"
#include "document/commands/command.h"
#include "document/commands/mask_list.h"
#include "document/commands/paste.h"
#include "document/commands/selection.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_gradation.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/stroke_in_hand.h"
#include "events/event_mngr.h"
#include "events/pack_codec.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "events/packet_codecs_stroke.h"
#include "files/event_sections.h"
#include "paint/drawing_context.h"
#include "paint/falloff.h"
#include "paint/nib.h"
#include "paint/paint_document.h"
#include "paint/pattern.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/stroke_records.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "playback/play_body.h"
#include "raster/codepage.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include <cmath>
#include <cstring>

namespace kp {

namespace {

// The one load result that PlayStart reports apart, as a version error. Every other non-zero
// result of LoadEventFile becomes a plain file error.
constexpr uint8_t kLoadVersionTooNew = 12;
// The largest side of a pattern, nib or image a packet may define.
constexpr int32_t kMaxPacketSide = 32768;

// A packet's bytes through its codec; every refusal is a bad packet.
template <class Body, class Packet>
bool DecodedBody(const Body& body, Packet& packet) {
  // The codec's separate refusals all end as false here. The application status packet is decoded
  // without this helper, because it has to tell a bad value from other failures to show its
  // warning.
  return Packet::Decode(body.bytes, packet) == PacketDecode::kOk;
}

}  // namespace

// A null flow image falls back to the one the document works with, and PlayStartLoaded refuses to
// run if there is still none. Nothing is loaded or allocated here; the replay objects exist only
// from a start to the matching stop.
CEventPlayer::CEventPlayer(TPaper& paper, TFlowImage* flow, TPlayMode mode)
    : paper_(paper),
      flow_(flow ? flow : IDocumentWork::Of(paper).FlowImage()),
      events_(TPaperState::Of(paper).EventManager()),
      mode_(mode) {}

CEventPlayer::~CEventPlayer() {
  // IsPlaying alone is not enough: once the end marker has been read the record state is
  // rsEndMarker, yet the document and the stroke manager still hold the replay's objects. A live
  // stroke_ shows that they have to be taken back before the members are destroyed.
  if (IsPlaying() || stroke_) PlayStop(true);
}

// The record state belongs to the event manager, while stroke_ lives only between
// MakeReplayObjects and FreeReplayObjects. Both must hold before a tick may use the replay's
// tools.
bool CEventPlayer::IsPlaying() const { return events_.RecState() == rsPlaying && stroke_; }

std::string CEventPlayer::PlayStartMessage(uint8_t result) {
  switch (result) {
    case kPlayStarted: return Text(TextId::PlayStarted);
    case kPlayFailed: return Text(TextId::PlayFailed);
    case kPlayFileError: return Text(TextId::PlayFileError);
    case kPlayPacketError: return Text(TextId::PlayPacketError);
    case kPlayVersionError: return Text(TextId::PlayVersionError);
    case kPlayProtected: return Text(TextId::PlayProtected);
    case kPlayImageRefused: return Text(TextId::PlayImageRefused);
  }
  // A code without a text of its own gives an empty string.
  return {};
}

// ---- start and stop ------------------------------------------------------------------

bool CEventPlayer::MakeReplayObjects() {
  // Anything left from an earlier start goes first. The renderer is built on the raw pointer of
  // the stroke, so the stroke has to exist before it. A failed allocation comes back as false with
  // part of the set made, and the caller then frees it.
  FreeReplayObjects();
  stroke_.reset(new (std::nothrow) TStroke(0));
  nib_.reset(new (std::nothrow) CPenShapeObj());
  if (!stroke_ || !nib_) return false;
  penRender_.reset(new (std::nothrow) CPenRender(stroke_.get()));
  toneSet_.reset(new (std::nothrow) CToneMngr());
  return penRender_ && toneSet_;
}

// The renderer is freed before the stroke it points to. The identifier tables go together with the
// tone set and the nib images, since their values are indexes into those and would point at
// nothing after a restart.
void CEventPlayer::FreeReplayObjects() {
  toneSet_.reset();
  nibImages_.clear();
  nib_.reset();
  bitmapNib_.reset();
  penRender_.reset();
  stroke_.reset();
  knownPatterns_.clear();
  knownNibs_.clear();
  floorTexture1_ = {};
  floorTexture2_ = {};
  colorRange_.clear();
  colorRangeValid_ = false;
  slots_.Reset(0);
}

// Reads the file into the paper's own record and then shares the rest of the start with records
// that are already in memory.
uint8_t CEventPlayer::PlayStart(const std::string& path) {
  const uint8_t loaded = LoadEventFile(path, paper_);
  if (loaded == kLoadVersionTooNew) return kPlayVersionError;
  if (loaded != 0) return kPlayFileError;
  return PlayStartLoaded();
}

// Checks the record before it touches the drawing: first the tools are made, then the protection
// and image flags are scanned, and only then does playback begin and the first operation run. The
// start succeeds only if that first operation is a new canvas.
uint8_t CEventPlayer::PlayStartLoaded() {
  if (!flow_ || !events_.HasBuffer()) return kPlayFailed;
  if (!MakeReplayObjects()) {
    FreeReplayObjects();
    return kPlayFailed;
  }
  // These are the event manager's own lists, separate from knownNibs_ and knownPatterns_, which
  // MakeReplayObjects has just emptied. PlayStop empties them again, so that nothing learned
  // during the replay is carried into recording.
  events_.KnownNibs().RemoveAll();
  events_.KnownPatterns().RemoveAll();
  played_ = failed_ = false;
  paused_ = startedAtCanvas_ = endRead_ = false;
  strokeOpen_ = strokeDrawn_ = strokePointByPoint_ = finalPending_ = figure_ = false;
  // This version holds until an application status packet names another. A record without one
  // therefore takes both paths for old records: the one below 206 in the flags word and the one up
  // to 222 in DrawPoint.
  appVersion_ = 200;
  appStatusSeen_ = false;
  stateLayer_ = stateMask_ = -1;
  changeHints_ = 0;

  const bool unattended = mode_ != TPlayMode::kInteractive;
  bool isProtected = true;
  // A record that cannot be scanned is refused here, before playback begins. The mode decides only
  // whether a warning is shown; the result is the same.
  if (!events_.ScanProtectFlag(false, isProtected)) {
    if (!unattended) ShowWarning(Text(TextId::BadEventPacket));
    FreeReplayObjects();
    return kPlayPacketError;
  }
  // Only rendering refuses a record for its flags. In the other modes a protected record plays,
  // and its protection is passed on to the paper below.
  if (mode_ == TPlayMode::kRender) {
    if (isProtected) {
      FreeReplayObjects();
      return kPlayProtected;
    }
    bool imagesAllowed = true;
    if (!events_.ScanImageFlag(false, imagesAllowed)) {
      ShowWarning(Text(TextId::BadEventPacket));
      FreeReplayObjects();
      return kPlayPacketError;
    }
    // A refusal needs both conditions: a record that forbids images but holds no image packet can
    // still be rendered.
    if (!imagesAllowed && events_.ImagePacketCount() > 0) {
      FreeReplayObjects();
      return kPlayImageRefused;
    }
  }
  protected_ = isProtected;
  TPaperState::Of(paper_).Protected = isProtected ? 1 : 0;
  events_.ClearValidAndStatus();
  if (!events_.BeginPlayback()) {
    FreeReplayObjects();
    return kPlayFailed;
  }
  // The document strokes, tones and gradations with the replay's objects.
  IDocumentSession::Of(paper_).SetReplayObjects(this);
  // The replay's renderer first, so that the tool window's renderer is not
  // handed the replay's stroke (which is gone after the stop).
  if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager()) {
    manager->SetRender(penRender_.get());
    manager->SetStroke(stroke_.get());
  }

  // State packets ahead of the canvas are applied on the way, so code holds the first packet that
  // is not state. If that is a stroke, a filter or any command but the two new canvas ones, the
  // start fails.
  uint8_t code[2] = {};
  if (PlayNextStep(code) == kTickPlayed && !strokeOpen_ && code[0] == evcat::kImage &&
      (code[1] == CodeByte(ImageCode::kNewCanvasSimple) || code[1] == CodeByte(ImageCode::kNewCanvas))) {
    if (!CommitPlayStep()) return kPlayFailed;
    // Set only after the canvas has been played and committed. PlayStop reads it to decide whether
    // the record may be cut at the play position.
    startedAtCanvas_ = true;
    return kPlayStarted;
  }
  return kPlayFailed;
}

bool CEventPlayer::CommitPlayStep() { return events_.CommitPlayStep(); }

void CEventPlayer::Fail() {
  // From now on PlayTick answers kTickError without reading the record again. Only the player's
  // own view of the stroke is closed here; the stroke in the document's hand is aborted later, by
  // PlayStop.
  failed_ = true;
  if (strokeOpen_) {
    // The stroke never reaches the layer: its work image is read again.
    strokeOpen_ = false;
    if (figure_) UndoFigure();
  }
}

bool CEventPlayer::PlayStop(bool keep) {
  // With keep, an idle record is treated as one standing at its end marker, so the rest of the
  // stop still runs for it. Without keep, an idle record makes the stop return false.
  if (keep && events_.RecState() == rsIdle) events_.SetRecState(rsEndMarker);
  const uint8_t state = events_.RecState();
  if (state != rsPlaying && state != rsEndMarker) return false;
  // A stroke left open (a failed tick inside it) never reaches the layer.
  if (TPaperState::Of(paper_).InStroke() && flow_ && stroke_)
    TPaperState::Of(paper_).StrokeInHand().AbortStroke(*flow_, *stroke_);
  // This has to be tested before the flag is cleared below. A start that never got past its canvas
  // leaves the record uncut.
  if (startedAtCanvas_) events_.CutAtPlayPosition();
  // Playback stopped partway has not read an end marker, so the caller's wish to remove one is
  // overruled. The test uses the state taken on entry, as the calls in between work on the same
  // event manager.
  if (state == rsPlaying) {
    events_.TrimSegments();
    keep = true;
  }
  events_.ClearValidAndStatus();
  strokeOpen_ = strokeDrawn_ = strokePointByPoint_ = finalPending_ = false;
  if (figure_) UndoFigure();
  paused_ = startedAtCanvas_ = endRead_ = false;
  played_ = true;
  // The document goes back to the tool window's objects.
  IDocumentSession::Of(paper_).SetReplayObjects(nullptr);
  // The stroke manager lets go of the replay's renderer and stroke before
  // they are freed; it takes the tool window's renderer once the document
  // records again (a host still in its playback mode hands it over itself).
  CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager();
  // The order matters: the manager is given other objects first, and FreeReplayObjects runs after
  // that. The other way round it would hold pointers to a freed renderer and stroke.
  if (manager) {
    manager->SetRender(nullptr);
    manager->SetStroke(IDocumentSession::Of(paper_).CurrentStroke());
  }
  events_.KnownNibs().RemoveAll();
  events_.KnownPatterns().RemoveAll();
  FreeReplayObjects();
  bool result = true;
  if (!keep) {
    result = events_.RemoveEndMarker();
  } else {
    // The document records on after the last operation, not after the
    // marker.
    events_.DropTrailingEndMarker();
  }
  // If the end marker could not be removed, the record does not go back to recording and the
  // caller gets false, although the replay's objects are already gone.
  if (result) events_.SetRecState(rsRecording);
  if (manager && !PaintDocumentOf(paper_).Playing()) {
    manager->SetRender(IDocumentSession::Of(paper_).CurrentPenRender());
    manager->SetStroke(IDocumentSession::Of(paper_).CurrentStroke());
  }
  return result;
}

// ---- reading -------------------------------------------------------------------------

bool CEventPlayer::PlayStep(uint8_t code[2]) {
  // The start position is remembered so that a failed step can be rewound. Both handlers are empty
  // on purpose: they fall through to the rewind and the false result below. An exception of any
  // other kind passes on to the caller.
  const uint32_t start = events_.PlayPos();
  try {
    return PlayStepFrom(start, code);
  } catch (const std::bad_alloc&) {
  } catch (const EAssertionFailure&) {
    // The brush renderer could not paint what the record asks for (a nib
    // it cannot build): the step fails as a damaged packet does.
  }
  // The position stays where the failing packet begins.
  events_.SetPlayPos(start);
  return false;
}

bool CEventPlayer::PlayStepFrom(uint32_t start, uint8_t code[2]) {
  // Cleared for each packet and set again only by Dispatch for a point batch, so PlayTick can ask
  // whether the latest packet was one.
  lastWasBatch_ = false;
  // A record that runs out of bytes is an error here, not an end. Playback ends properly only when
  // an end marker is read.
  if (events_.ReadAt(start, code, 2) != 2) return false;
  const uint8_t category = code[0];
  // State packets may stand between the batches of an open stroke and do not close it. Anything
  // else does, even the begin of another stroke, so the old stroke reaches its layer before the
  // new packet acts.
  if (strokeOpen_ && category != evcat::kState && category != evcat::kBatchMore &&
      category != evcat::kBatchFinal) {
    // A stroke not closed by a final batch ends with the next operation.
    EndReplayStroke();
    if (!CommitPlayStep()) return true;
  } else if (!strokeOpen_ &&
             (category == evcat::kBatchMore || category == evcat::kBatchFinal)) {
    // A point batch without a begin starts a stroke on the current layer.
    if (!BeginReplayStroke(0, nullptr)) return false;
  }
  PacketInfo info;
  // The length is checked against the written part of the record before the body buffer is sized
  // from it, so that a damaged length is refused before it is used.
  if (MeasurePacket(events_.Bytes(), start, events_.WritePos(), info) != PacketStatus::kOk)
    return false;
  TBody body;
  body.bytes.resize(info.length);
  if (info.length && events_.ReadAcross(start + 2, body.bytes.data(), info.length) != info.length)
    return false;
  // During Dispatch the position stands just past the two code bytes. On success it moves to the
  // end that MeasurePacket found, however much of the body the packet's codec made use of.
  events_.SetPlayPos(start + 2);
  clockStamp_ = Clock().Milliseconds();
  if (!Dispatch(category, code[1], body)) {
    // The position stays where the failing packet begins.
    events_.SetPlayPos(start);
    return false;
  }
  events_.SetPlayPos(info.End());
  return true;
}

// Plays packets until one that is not state has been played, and leaves that packet's two bytes in
// code. For a background colour, a layer choice and then a stroke begin, all three take effect and
// code names the begin.
bool CEventPlayer::StepSkippingState(uint8_t code[2]) {
  if (!events_.HasBuffer() || events_.RecState() != rsPlaying) return false;
  do {
    if (!PlayStep(code)) return false;
  } while (code[0] == evcat::kState);
  return true;
}

// An end marker plays as a successful step that merely sets endRead_. The flag is used up here and
// turned into kTickEnd, so one marker is reported once.
uint8_t CEventPlayer::PlayNextStep(uint8_t code[2]) {
  if (!StepSkippingState(code)) return kTickError;
  if (endRead_) {
    endRead_ = false;
    return kTickEnd;
  }
  return kTickPlayed;
}

bool CEventPlayer::Dispatch(uint8_t category, uint8_t code, const TBody& body) {
  // Every packet of the document's categories is a command's, made from it
  // through the table (document/commands/command.h), but the record's own
  // markers; a code of those categories without a row is a bad packet.
  if (const TCommandRow* row = FindCommandRow(category, code)) return PlayCommand(*row, body);
  if (IsRecordingMarker(category, code)) return PlayMarker(code, body);
  switch (category) {
    case evcat::kState:
      return PlayState(static_cast<StateCode>(code), body);
    case evcat::kBatchMore:
    case evcat::kBatchFinal:
      lastWasBatch_ = true;
      // For a batch the second byte is not a code but the number of points, and it is passed on as
      // the count.
      return PlayPointBatch(category, code, body);
    case evcat::kFilter0:
    case evcat::kFilter8:
    case evcat::kFilter16:
    case evcat::kFilter24:
    case evcat::kFilterExt: return PlayFilterPacket(category, code, body);
  }
  if (IsStrokeBeginCategory(category)) {
    // The category alone says which kind of stroke begins, so a single code is accepted in all of
    // these categories.
    if (code != CodeByte(StrokeBeginCode::kBegin)) return false;
    return BeginReplayStroke(category, &body);
  }
  return false;
}

// ---- the tick ------------------------------------------------------------------------

uint8_t CEventPlayer::PlayTick() {
  // A failed record is not read again: the error ends playback.
  if (failed_) return kTickError;
  // Once the marker has been reached the state is rsEndMarker, and further ticks keep answering
  // kTickEnd. In any other state that is not playing, a tick is an error.
  if (!IsPlaying()) return events_.RecState() == rsEndMarker ? kTickEnd : kTickError;
  if (paused_) return kTickPaused;
  // A tick in batch mode replays whole strokes, and nothing reaches the
  // screen between their batches: the document shows each stroke once, at
  // its end (the same pixels, without composing the canvas per batch).
  struct TDisplayDeferral {
    TPaper& paper;
    // The destructor ends the deferral on every way out of the tick, an exception included, so
    // drawing outside a tick always reaches the screen.
    ~TDisplayDeferral() { TPaperState::Of(paper).StrokeInHand().SetStrokeDisplayDeferred(false); }
  } deferral{paper_};
  TPaperState::Of(paper_).StrokeInHand().SetStrokeDisplayDeferred(!pointByPoint_);
  uint8_t result;
  if (strokeOpen_) {
    result = ContinueStroke();
  } else {
    // A figure's override of the smoothing must not last into the next operation.
    if (figure_) UndoFigure();
    strokeDrawn_ = false;
    changeHints_ = 0;
    uint8_t code[2] = {};
    // A begin packet opens a stroke but draws nothing, so reading goes on. Take a begin, a batch
    // of 5 and a final batch of 3. In batch mode this loop draws all 8 points in one tick. Point
    // by point it leaves after the first point, and ContinueStroke draws the other 7 in 7 more
    // ticks.
    for (;;) {
      result = PlayNextStep(code);
      if (result != kTickPlayed || !strokeOpen_) break;
      if (lastWasBatch_ && strokePointByPoint_) break;
    }
    // The category goes into the high byte and the code into the low one: category 16 with code 1
    // gives 0x1001.
    lastCode_ = static_cast<uint16_t>(code[0] << 8 | code[1]);
    // Commits fall between operations. While a stroke is open its step is incomplete, and the
    // commit waits until the stroke has been closed.
    if (result != kTickError && !strokeOpen_ && !CommitPlayStep()) result = kTickError;
  }
  if (result == kTickEnd) events_.SetRecState(rsEndMarker);
  if (result == kTickError) Fail();
  return result;
}

// Advances an open stroke by one point of the batch in hand, or reads the next packet once that
// batch is used up. With strokePointByPoint_ set, reading a batch draws its first point at once,
// so no tick is spent on reading alone.
uint8_t CEventPlayer::ContinueStroke() {
  if (playedPoints_ < batchCount_) {
    DrawPoint(playedPoints_++);
    // The final batch has been read long before its last point is drawn. The stroke may end only
    // now, or its remaining points would be lost.
    if (playedPoints_ == batchCount_ && finalPending_) {
      EndReplayStroke();
      return CommitPlayStep() ? kTickPlayed : kTickError;
    }
    return kTickPlayed;
  }
  uint8_t code[2] = {};
  const uint8_t result = PlayNextStep(code);
  lastCode_ = static_cast<uint16_t>(code[0] << 8 | code[1]);
  if (result == kTickError) return kTickError;
  // If another operation closed the stroke, PlayStepFrom has already committed the stroke, and
  // this commit is for the operation itself. If it opened a new stroke, strokeOpen_ is true again
  // and nothing is committed yet.
  if (!strokeOpen_) {
    // The final batch ended it, or another operation closed it.
    if (!CommitPlayStep()) return kTickError;
  }
  return result;
}

// Runs the open stroke to its end in one call. What is left of the batch in hand is still drawn
// one point per pass, and the batches read after it are drawn whole.
uint8_t CEventPlayer::FinishStroke() {
  uint8_t result = kTickPlayed;
  const bool saved = strokePointByPoint_;
  while (strokeOpen_ && result != kTickError && result != kTickEnd) {
    // Set on every pass, because a begin packet read on the way sets it again from pointByPoint_.
    strokePointByPoint_ = false;
    result = ContinueStroke();
  }
  // The former mode returns only if the stroke is still open; a closed stroke must leave the flag
  // false.
  strokePointByPoint_ = saved && strokeOpen_;
  if (result == kTickError) Fail();
  return result;
}

bool CEventPlayer::ReplayStrokeChanged() const { return stroke_ && stroke_->Changed(); }

// Stores whichever value is given, so it can set the mark as well as clear it, and returns the
// former one. Without a replay stroke nothing is stored and the answer is false.
bool CEventPlayer::ClearReplayStrokeChanged(bool value) {
  if (!stroke_) return false;
  const bool old = stroke_->Changed();
  stroke_->SetChanged(value);
  return old;
}

void CEventPlayer::ShowReplayTools() {
  IReplayToolsView* view = IDocumentSession::Of(paper_).Services().replayTools;
  if (!view || !stroke_ || !penRender_) return;
  // The view gets the drawing modes and the stroke parameters as the raw bytes of their records,
  // so it has to know the layout of both. Without a stroke manager the parameters are those of a
  // freshly made TStrokeParams.
  uint8_t drawing[sizeof(TPenMethodKind)];
  std::memcpy(drawing, &penRender_->GetModeRecord(), sizeof drawing);
  TStrokeParams params;
  if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager())
    manager->GetParams(params);
  uint8_t strokeParams[sizeof(TStrokeParams)];
  std::memcpy(strokeParams, &params, sizeof strokeParams);
  view->ShowReplayTools(*stroke_, drawing, strokeParams);
}

CPenShapeObj* CEventPlayer::ReplayPenShape() {
  // Having a bitmap nib is not enough; the latest nib geometry packet must also have chosen it
  // through a nib kind other than 0. After a geometry packet with kind 0 nib_ is returned, while
  // bitmapNib_ is kept for a later switch back.
  if (bitmapNib_ && events_.IsStateValid(StateCode::kNibGeometry) &&
      events_.StateCache(StateCode::kNibGeometry)[evp::nib_geometry::kNibKind] != 0 && bitmapNib_->Valid() &&
      bitmapNib_->IsBitmap())
    return bitmapNib_.get();
  return nib_.get();
}

// ---- state packets ---------------------------------------------------------------------

bool CEventPlayer::PlayState(StateCode code, const TBody& body) {
  // The block goes to the packet's cache (its fixed part) once it decoded.
  const auto keep = [&] {
    std::span<uint8_t> cache = events_.StateCache(code);
    // The smaller of the two sizes is copied, so a payload behind the fixed part is left out and
    // neither buffer is overrun.
    std::memcpy(cache.data(), body.data(), std::min<size_t>(cache.size(), body.size()));
    events_.SetStateValid(code, true);
  };
  TStroke& stroke = *stroke_;
  switch (code) {
    case StateCode::kAppStatus: {
      SAppStatusPacket p;
      const PacketDecode result = SAppStatusPacket::Decode(body.bytes, p);
      // This is the one state packet whose bad value is also shown to the user. The step still
      // fails afterwards, as it does for any other refusal.
      if (result == PacketDecode::kBadValue) ShowWarning(Text(TextId::ExtFlagsWarning));
      if (result != PacketDecode::kOk) return false;
      keep();
      appVersion_ = AppVersionOf(p.major, p.minor);
      appStatusSeen_ = true;
      return true;
    }
    case StateCode::kBackgroundColour: {
      SStateBackgroundPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      // The top byte of the colour word is dropped, leaving 24 bits. The change runs as a replayed
      // command, without a flow image.
      CBackgroundColourCommand(p.colour & 0xFFFFFF).Run(paper_, TCommandContext::Replay(nullptr));
      return true;
    }
    case StateCode::kSecondColour: {
      namespace sc = evp::second_colour;
      SSecondColourPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      stroke.SetSubColor(p.colour);
      // The colour flag is a negative one: a clear bit shows the background colour and a set bit
      // hides it. The pattern flag reads the plain way.
      IDocumentPicture::Of(paper_).SetBackgroundDisplay(
          (p.flags & sc::kNoBackgroundColour) == 0, (p.flags & sc::kBackgroundPattern) != 0, true);
      return true;
    }
    case StateCode::kGradationLine: {
      SGradationLinePacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      TPaperState::Of(paper_).DocumentGradation().SetGradationLineFixed({p.startX, p.startY},
                                                                        {p.endX, p.endY});
      return true;
    }
    case StateCode::kGradationKinds: {
      SGradationKindsPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      // The repeat count is read again as a signed 16-bit number, so a stored 0xFFFF arrives as
      // -1.
      TPaperState::Of(paper_).DocumentGradation().SetGradationSettings(
          p.shape, p.colourMap, p.repeatMode, int16_t(p.repeatCount));
      return true;
    }
    case StateCode::kLayerAndMask: {
      SLayerAndMaskPacket p;
      if (!DecodedBody(body, p)) return false;
      // This has to be read before keep() marks the state valid. The first such packet then
      // selects its layer even when the index is already the current one, since nothing has yet
      // confirmed that choice.
      const bool wasValid = events_.IsStateValid(StateCode::kLayerAndMask);
      const int32_t layer = p.layer == evp::kCurrentIndex
                                ? TPaperState::Of(paper_).CurrentLayerIndex()
                                : int32_t(p.layer);
      const int32_t mask = p.mask == evp::kCurrentIndex ? TPaperState::Of(paper_).CurrentMaskIndex()
                                                        : int32_t(p.mask);
      // Both indexes are checked before anything is kept or selected, so a packet with one bad
      // index leaves the cache and the document as they were.
      if (!ValidLayer(layer) || !PacketMaskValid(TPaperState::Of(paper_), mask)) return false;
      keep();
      if (!wasValid || layer != TPaperState::Of(paper_).CurrentLayerIndex()) {
        if (!IDocumentWork::Of(paper_).SelectLayer(flow_, layer)) return false;
        changeHints_ |= kHintCurrentLayer;
      }
      // A negative mask index that passed the check selects nothing; it is only remembered in
      // stateMask_.
      if (mask >= 0 && (!wasValid || mask != TPaperState::Of(paper_).CurrentMaskIndex())) {
        if (!CSelectMaskCommand(layer, mask).Run(paper_, TCommandContext::Replay(flow_)))
          return false;
        changeHints_ |= kHintCurrentMask;
      }
      stateLayer_ = layer;
      stateMask_ = mask;
      const bool protect = TPaperState::Of(paper_).LayerProtectsAlpha(layer);
      if (stroke.KeepAlpha() != protect) changeHints_ |= kHintCurrentLayer;
      stroke.SetKeepAlpha(protect);
      // The plot procedures are picked to suit the stroke's settings, so they are selected again
      // after each change to its alpha protection, tone or gradation. A change without this call
      // would go on drawing with the procedures chosen before it.
      PaintDocumentOf(paper_).DrawingContext().SelectStrokePlotProcs(stroke);
      stroke.SetLayerIndex(layer);
      return true;
    }
    case StateCode::kFlagsWord: {
      namespace fw = evp::flags_word;
      SStateFlagsPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      const uint16_t flags = p.flags;
      SetSelectionEnabled(paper_, (flags & fw::kSelectionUse) != 0);
      stroke.SetUseTone((flags & fw::kUsesTone) != 0);
      PaintDocumentOf(paper_).DrawingContext().SelectStrokePlotProcs(stroke);
      stroke.SetUseGradation((flags & fw::kUsesGradation) != 0);
      PaintDocumentOf(paper_).DrawingContext().SelectStrokePlotProcs(stroke);
      // Version 205 takes this branch and 206 does not. In newer records the flag is ignored, and
      // the stroke takes its protection from the layer when a layer and mask packet is played.
      if (appVersion_ < 206) {
        // The older records kept the layer's protection in this word.
        const bool protect = (flags & fw::kKeepTransparency) != 0;
        if (CLayerData* layer = TPaperState::Of(paper_).CurrentLayer()) {
          if ((layer->ProtectAlpha != 0) != protect) changeHints_ |= kHintCurrentLayer;
          layer->ProtectAlpha = protect ? 1 : 0;
        }
        stroke.SetKeepAlpha(protect);
        PaintDocumentOf(paper_).DrawingContext().SelectStrokePlotProcs(stroke);
      }
      return true;
    }
    case StateCode::kPressure: {
      namespace pr = evp::pressure;
      SStateFlagsPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      stroke.SetPressureSize((p.flags & pr::kSize) != 0);
      stroke.SetPressureOpacity((p.flags & pr::kOpacity) != 0);
      stroke.SetPressureEdge((p.flags & pr::kEdge) != 0);
      return true;
    }
    case StateCode::kPaintColour: {
      SPaintColourPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      stroke.SetColor(p.colour);
      stroke.SetPenKind(p.penKind);
      stroke.SetOpacity(p.opacity);
      return true;
    }
    case StateCode::kStrokeSize: {
      SStrokeSizePacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      stroke.SetWidth(p.width);
      stroke.SetMinSize(p.minSize);
      return true;
    }
    case StateCode::kDynamics: {
      SDynamicsPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      stroke.SetEffect(p.effect);
      stroke.SetEnv(p.env);
      stroke.SetSpeed(p.speed);
      stroke.SetGamma(p.gamma);
      stroke.SetSpacing(p.spacing);
      PaintDocumentOf(paper_).DrawingContext().SelectFalloff(&stroke, p.falloffKind, false);
      stroke.SetFalloffKind(p.falloffKind);
      return true;
    }
    case StateCode::kTextSettings: {
      STextSettingsPacket p;
      if (!DecodedBody(body, p)) return false;
      // Nothing in the replay's tools depends on the text settings; they are only checked and kept
      // in the state cache.
      keep();
      return true;
    }
    case StateCode::kFontName: {
      SFontNamePacket p;
      if (!DecodedBody(body, p)) return false;
      // The name is the payload; the packet has no fixed cache of its own.
      events_.KeepFontName(CodePageToUtf8(p.Name()));
      return true;
    }
    case StateCode::kToneDefinition: return PlayToneDefinition(body);
    case StateCode::kToneReference: return PlayToneReference(body);
    case StateCode::kGradation: return PlayGradationStops(body);
    // A nib is never changed inside a stroke (the recorder writes these
    // before a stroke begins): the open stroke's renderer holds the nib.
    case StateCode::kNibDefinition: return !strokeOpen_ && PlayNibDefinition(body);
    case StateCode::kNibReference: return !strokeOpen_ && PlayNibReference(body);
    case StateCode::kFalloff: {
      SFalloffPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      TFalloffParams falloff;
      falloff.Kind = static_cast<uint8_t>(p.curveKind);
      falloff.Hardness = p.hardness;
      falloff.MinDensity = p.minDensity;
      // Falloff, geometry and option each go to nib_, to the bitmap nib if there is one, and to
      // the renderer. Leaving one out would make the brush change its settings when ReplayPenShape
      // switches between the two nibs.
      nib_->SetParams(&falloff, nullptr, nullptr);
      if (bitmapNib_) bitmapNib_->CopyParams(&falloff, nullptr, nullptr);
      penRender_->SetFalloffParams(falloff);
      changeHints_ |= kHintNib;
      return true;
    }
    case StateCode::kRendererColours: {
      SRendererColoursPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      return true;
    }
    case StateCode::kNibGeometry: {
      SNibGeometryPacket p;
      if (!DecodedBody(body, p)) return false;
      // The nib kind is not copied into the geometry below. ReplayPenShape reads it from this
      // cache, so the packet must be kept even though all its other values are applied at once.
      keep();
      TNibGeometry geometry;
      geometry.Size = p.size;
      geometry.MinSize = p.minSize;
      geometry.Aspect = p.aspect;
      geometry.Rotation = p.rotation;
      nib_->SetParams(nullptr, &geometry, nullptr);
      if (bitmapNib_) bitmapNib_->CopyParams(nullptr, &geometry, nullptr);
      penRender_->SetNibParams(geometry);
      changeHints_ |= kHintNib;
      return true;
    }
    case StateCode::kNibOption: {
      SNibOptionPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      const TNibOption option = p.option;
      nib_->SetParams(nullptr, nullptr, &option);
      if (bitmapNib_) bitmapNib_->CopyParams(nullptr, nullptr, &option);
      penRender_->SetNibOption(option);
      changeHints_ |= kHintNib;
      return true;
    }
    case StateCode::kDrawingMode: {
      // A mode byte the renderer does not know is refused by the codec.
      static_assert(kPacketDrawingModes == CPenRender::kModeCount);
      SDrawingModePacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      // The renderer's record is read, partly overwritten and written back. This packet owns bytes
      // 0 to 3, and kDrawingValues owns the three 32-bit values behind them, so neither disturbs
      // what the other has set.
      TPenMethodKind record = penRender_->GetModeRecord();
      uint8_t bytes[sizeof record];
      std::memcpy(bytes, &record, sizeof bytes);
      for (int i = 0; i < 3; ++i) bytes[i] = p.modes[i];
      bytes[3] = p.fourthSet & 1;
      std::memcpy(&record, bytes, sizeof bytes);
      penRender_->SetModesFrom(record);
      changeHints_ |= kHintStroke;
      return true;
    }
    case StateCode::kDrawingValues: {
      SDrawingValuesPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      TPenMethodKind record = penRender_->GetModeRecord();
      uint8_t bytes[sizeof record];
      std::memcpy(bytes, &record, sizeof bytes);
      // The values lie behind the four mode bytes, at offsets 4, 8 and 12 of the record.
      for (int i = 0; i < 3; ++i) PutLE32(bytes + 4 + 4 * i, p.values[i]);
      std::memcpy(&record, bytes, sizeof bytes);
      penRender_->SetModeValues(record, 7);
      changeHints_ |= kHintStroke;
      return true;
    }
    case StateCode::kColourOptions: {
      SColourOptionsPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      changeHints_ |= kHintStroke;
      return true;
    }
    case StateCode::kSmoothing: {
      SSmoothingPacket p;
      if (!DecodedBody(body, p)) return false;
      keep();
      // Fields that the packet does not carry keep the defaults of a new TStrokeParams, not the
      // manager's present values. Without a stroke manager the packet is still accepted and kept.
      TStrokeParams params;
      params.PressureSize = (p.flags & 1) ? 1 : 0;
      params.PressureOpacity = (p.flags & 2) ? 1 : 0;
      params.Opacity = int16_t(p.values[0]);
      params.Gamma = int16_t(p.values[1]);
      params.Spacing = int16_t(p.values[2]);
      params.DenseThreshold = int16_t(p.values[3]);
      params.SubStepThreshold = int16_t(p.values[4]);
      if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager())
        manager->SetParams(params);
      changeHints_ |= kHintStroke;
      return true;
    }
    case StateCode::kFloorTexture1:
    case StateCode::kFloorTexture2: {
      SImagePacket p;
      if (!DecodedBody(body, p)) return false;
      std::unique_ptr<TMTC> image = PacketPicture(p);
      if (!image) return false;
      // The picture is unpacked before either texture is touched, so a packet with a bad image
      // leaves the old texture in place. Textures are held in the player and not in the state
      // cache.
      TFloorPicture& texture =
          code == StateCode::kFloorTexture1 ? floorTexture1_ : floorTexture2_;
      texture.image = std::move(image);
      const std::string_view name(reinterpret_cast<const char*>(p.name.data()), p.name.size());
      // The name field may be padded with zeros, so it is cut at the first one. If there is none,
      // find returns npos and the whole field is taken.
      texture.name = CodePageToUtf8(name.substr(0, name.find('\0')));
      return true;
    }
    case StateCode::kColourRangePoints: {
      SColourRangePointsPacket p;
      if (!DecodedBody(body, p)) return false;
      colorRange_.assign(p.payload.begin(), p.payload.end());
      // A flag of its own is needed because a packet with an empty payload still counts as
      // received. The bytes wait here until TakeColourRange fetches them.
      colorRangeValid_ = true;
      return true;
    }
    default: break;
  }
  // An unknown state code fails the step; it is not skipped.
  return false;
}

std::unique_ptr<TChannel> CEventPlayer::UnpackChannel(const uint8_t* packed, uint32_t packedLength,
                                                      int32_t width, int32_t height) {
  // The sides are limited before they are multiplied. The largest case, 32768 by 32768, is
  // 1,073,741,824 bytes, which still fits the 32-bit length that Unpack takes.
  if (width <= 0 || height <= 0 || width > kMaxPacketSide || height > kMaxPacketSide)
    return nullptr;
  const uint64_t bytes = uint64_t(width) * uint64_t(height);
  GuardedPtr<uint8_t> rows = GuardedAllocArray<uint8_t>(bytes);
  if (!rows) return nullptr;
  uint32_t unpacked = 0;
  // The data must fill the picture exactly. A 4 by 3 channel needs 12 bytes, so a payload that
  // unpacks to 11 is refused and no half-filled picture gets out.
  if (Unpack(packed, packedLength, rows.get(), static_cast<uint32_t>(bytes), unpacked) !=
          UnpackStatus::kOk ||
      unpacked != bytes)
    return nullptr;
  auto channel = std::unique_ptr<TChannel>(new (std::nothrow) TChannel(width, height));
  if (!channel || !channel->IsValid()) return nullptr;
  // The unpacked rows lie one after another without gaps, while the channel gives the address of
  // each of its own rows. Copying row by row does not depend on how the channel spaces them.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(PixelAddress8(*channel, 0, y), rows.get() + uint64_t(y) * width, size_t(width));
  return channel;
}

bool CEventPlayer::PlayToneDefinition(const TBody& body) {
  namespace td = evp::tone_definition;
  SToneDefinitionPacket p;
  if (!DecodedBody(body, p)) return false;
  // Identifiers are unique only within one recording: a recording start marker clears the table,
  // and after that the same number may be defined again.
  if (knownPatterns_.count(p.id)) return false;  // a second definition of one identifier
  const TPoint origin{p.originX, p.originY};
  CToneMngr& tones = *toneSet_;
  int32_t index = -1;
  if (p.kind == td::kKindBitmap) {
    std::unique_ptr<TChannel> channel =
        UnpackChannel(p.payload.data(), p.packedLength, p.width, p.height);
    if (!channel) return false;
    index = tones.AddPattern(*channel, p.scale, &origin);
  } else {
    SToneAttr attributes;
    attributes.Kind = p.toneKind;
    attributes.Resolution = p.resolution;
    attributes.LineCount = p.lineCount;
    attributes.Density = p.density;
    attributes.Angle = p.angle;
    attributes.Softness = p.softness;
    attributes.AutoName = (p.flags & td::kFlagToneAttribute) ? 1 : 0;
    index = tones.AddTone(attributes, true, nullptr);
    // AddPattern takes scale and origin as arguments, but the attributes of a tone have no place
    // for them, so they are set on the finished pattern.
    if (CPatObj* pattern = tones.GetItem(index)) {
      pattern->OriginX = origin.x;
      pattern->OriginY = origin.y;
      pattern->Scale = p.scale;
    }
  }
  // Failure in either branch is caught here, since a pattern that was not added cannot be fetched
  // by its index.
  CPatObj* pattern = tones.GetItem(index);
  if (!pattern) return false;
  pattern->SetName(CodePageToUtf8(p.Name()));
  if (auto* bitmap = dynamic_cast<CPat8*>(pattern))
    bitmap->Inverted = (p.flags & td::kFlagInverted) ? 1 : 0;
  tones.SetCurrentIndex(index);
  // Maps the packet's identifier to the place in toneSet_, which is how PlayToneReference finds
  // the pattern. It is entered only after the pattern exists, so a refused definition leaves no
  // entry.
  knownPatterns_[p.id] = index;
  // The reference as the recorder keeps it after a definition.
  SToneReferencePacket reference;
  reference.id = p.id;
  reference.kind = static_cast<uint8_t>(p.kind);
  reference.scale = static_cast<uint16_t>(p.scale);
  reference.originX = origin.x;
  reference.originY = origin.y;
  const auto referenceBytes = reference.Encode();
  std::memcpy(events_.StateCache(StateCode::kToneReference).data(), referenceBytes.data(),
              referenceBytes.size());
  // A definition also makes its pattern the current one, so it counts as a reference too and both
  // states become valid.
  events_.SetStateValid(StateCode::kToneDefinition, true);
  events_.SetStateValid(StateCode::kToneReference, true);
  return true;
}

bool CEventPlayer::PlayToneReference(const TBody& body) {
  namespace tr = evp::tone_reference;
  SToneReferencePacket p;
  if (!DecodedBody(body, p)) return false;
  const auto known = knownPatterns_.find(p.id);
  if (known == knownPatterns_.end()) return false;
  CPatObj* pattern = toneSet_->GetItem(known->second);
  if (!pattern) return false;
  // The cache is written only after the identifier was found, so a reference to an unknown pattern
  // fails without replacing the last good one.
  std::memcpy(events_.StateCache(StateCode::kToneReference).data(), body.data(), tr::kBlock);
  events_.SetStateValid(StateCode::kToneReference, true);
  // The reference changes the shared pattern itself, not a copy. Its origin and scale stay that
  // way until another reference to the same pattern replaces them.
  pattern->OriginX = p.originX;
  pattern->OriginY = p.originY;
  pattern->Scale = int16_t(p.scale);
  if (auto* bitmap = dynamic_cast<CPat8*>(pattern))
    bitmap->Inverted = (p.flags & tr::kFlagInverted) ? 1 : 0;
  toneSet_->SetCurrentIndex(known->second);
  return true;
}

bool CEventPlayer::PlayGradationStops(const TBody& body) {
  namespace gr = evp::gradation;
  SGradationPacket p;
  if (!DecodedBody(body, p)) return false;
  static_assert(sizeof(TColorSlot) == gr::kStopSize);
  const int32_t count = static_cast<int32_t>(p.StopCount());
  // The stops are first collected and laid out in a local group. A stop that is refused there
  // fails the packet while slots_, the gradation in use, is still whole.
  CColorSlotGroup stops;
  for (int32_t i = 0; i < count; ++i) {
    TColorSlot stop;
    std::memcpy(&stop, p.stops.data() + size_t(i) * gr::kStopSize, sizeof stop);
    if (!stops.SetStop(i, stop)) return false;
  }
  if (!stops.UpdateLayout()) return false;
  slots_.Reset(0);
  for (int32_t i = 0; i < count; ++i)
    if (!slots_.SetStop(i, *stops.GetStop(i))) return false;
  if (!slots_.UpdateLayout()) return false;
  const auto block = p.Block();
  std::memcpy(events_.StateCache(StateCode::kGradation).data(), block.data(), block.size());
  events_.SetStateValid(StateCode::kGradation, true);
  return true;
}

bool CEventPlayer::RebuildBitmapNib(int32_t index, int32_t scale, uint32_t id) {
  if (index < 0 || index >= static_cast<int32_t>(nibImages_.size()) || !nibImages_[index])
    return false;
  auto nib = std::unique_ptr<CPenShapeObj>(new (std::nothrow) CPenShapeObj());
  if (!nib) return false;
  // The new nib starts from the settings of nib_, so falloff, geometry and option packets that
  // came before the bitmap apply to it too. The bitmap, scale and identifier are set on top of
  // them.
  if (nib_->Valid()) nib->Assign(*nib_);
  if (!nib->SetBitmap(*nibImages_[index], false)) return false;
  nib->SetScale(scale);
  nib->SetId(static_cast<int32_t>(id));
  // The old bitmap nib is replaced only when the new one is complete; every failure above leaves
  // it in use.
  bitmapNib_ = std::move(nib);
  changeHints_ |= kHintNib;
  return true;
}

bool CEventPlayer::PlayNibDefinition(const TBody& body) {
  SNibDefinitionPacket p;
  if (!DecodedBody(body, p)) return false;
  if (knownNibs_.count(p.id)) return false;
  std::unique_ptr<TChannel> channel =
      UnpackChannel(p.payload.data(), p.packedLength, p.width, p.height);
  if (!channel) return false;
  // RebuildBitmapNib finds its image by index, so the image must be in the list first. If the
  // rebuild fails the image is taken out again, and the list holds only images that have an
  // identifier.
  nibImages_.push_back(std::move(channel));
  const int32_t index = static_cast<int32_t>(nibImages_.size()) - 1;
  if (!RebuildBitmapNib(index, p.scale, p.id)) {
    nibImages_.pop_back();
    return false;
  }
  // Later references look up this index to build the nib again from the same image, perhaps at
  // another scale, without the pixels being sent twice.
  knownNibs_[p.id] = index;
  SNibReferencePacket reference;
  reference.id = p.id;
  reference.scale = static_cast<uint16_t>(p.scale);
  reference.width = p.width;
  reference.height = p.height;
  const auto referenceBytes = reference.Encode();
  std::memcpy(events_.StateCache(StateCode::kNibReference).data(), referenceBytes.data(),
              referenceBytes.size());
  events_.SetStateValid(StateCode::kNibDefinition, true);
  events_.SetStateValid(StateCode::kNibReference, true);
  return true;
}

bool CEventPlayer::PlayNibReference(const TBody& body) {
  SNibReferencePacket p;
  if (!DecodedBody(body, p)) return false;
  const auto known = knownNibs_.find(p.id);
  if (known == knownNibs_.end()) return false;
  // The scale may differ from the one in the definition, so the nib is built anew from the stored
  // image. The cache below is written only once that has succeeded.
  if (!RebuildBitmapNib(known->second, int16_t(p.scale), p.id)) return false;
  std::memcpy(events_.StateCache(StateCode::kNibReference).data(), body.data(),
              SNibReferencePacket::kBlock);
  events_.SetStateValid(StateCode::kNibReference, true);
  return true;
}

// ---- strokes -------------------------------------------------------------------------

bool CEventPlayer::BeginReplayStroke(uint8_t category, const TBody* body) {
  // Opens the stroke in the player only. The document's stroke begins with the first point, in
  // DrawPoint, because it needs a position and a pressure to start from.
  TStroke& stroke = *stroke_;
  if (body) {
    SStrokeBeginPacket p;
    if (!DecodedBody(*body, p)) return false;
    const int32_t layer = p.layer;
    if (!ValidLayer(layer)) return false;
    strokeProcedure_ = StrokeProcedureOf(category);
    // The stroke is of the generation its category names (16 and 20: 0,
    // 21 and 22: 1, 23 and 24: 2, 48 and 49: 4): the classic walk sizes a
    // pressure stroke by it.
    stroke.Version = strokeProcedure_;
    stroke.SetLayerIndex(layer);
    if (IsFigureStrokeCategory(category)) {
      figure_ = true;
      stroke.Scripted = true;
      if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager()) {
        // The present smoothing is saved before it is set to 0, so that UndoFigure can put it back
        // when the figure ends, fails or is stopped.
        savedSmoothing_ = manager->GetSmoothing();
        manager->SetSmoothing(0);
      }
    }
  } else {
    // Implicitly, on the current layer with the present procedure.
    if (!ValidLayer(TPaperState::Of(paper_).CurrentLayerIndex())) return false;
    stroke.SetLayerIndex(TPaperState::Of(paper_).CurrentLayerIndex());
  }
  batchCount_ = playedPoints_ = 0;
  strokeOpen_ = true;
  strokeDrawn_ = false;
  finalPending_ = false;
  // The mode is fixed for the stroke as it begins. Changing pointByPoint_ in the middle does not
  // alter how this stroke's batches are split.
  strokePointByPoint_ = pointByPoint_;
  changeHints_ |= kHintLayerPixels;
  return true;
}

bool CEventPlayer::PlayPointBatch(uint8_t category, uint8_t count, const TBody& body) {
  // Points are checked before any is drawn: a batch with a point that is
  // not a number is refused whole.
  SPointBatchPacket batch;
  // The count comes from the packet's second byte and is checked against the body by the codec. A
  // refused batch leaves the points and counters of the previous one untouched.
  if (SPointBatchPacket::Decode(count, body.bytes, batch) != PacketDecode::kOk) return false;
  batch.CopyValues(batch_);
  batchCount_ = count;
  playedPoints_ = 0;
  const bool final = category == evcat::kBatchFinal;
  if (strokePointByPoint_) {
    DrawPoint(playedPoints_++);
    if (final) {
      // A final batch of one point is finished with the point just drawn. With 3 points, one is
      // drawn here, finalPending_ is set, and ContinueStroke draws the other 2 and then ends the
      // stroke.
      if (count == 1)
        EndReplayStroke();
      else
        finalPending_ = true;
    }
    return true;
  }
  while (playedPoints_ < batchCount_) DrawPoint(playedPoints_++);
  if (final) EndReplayStroke();
  return true;
}

bool CEventPlayer::DrawPoint(int32_t index) {
  // Each point takes three numbers in a row, x, y and pressure, so point 2 is found at places 6, 7
  // and 8.
  const float x = batch_[3 * index], y = batch_[3 * index + 1], p = batch_[3 * index + 2];
  TStroke& stroke = *stroke_;
  if (!strokeDrawn_) {
    IDocumentSession::Of(paper_).SelectStrokeProc(strokeProcedure_ < 4 ? 1 : 2);
    // Records of the first procedures and of early versions hold their
    // points in work-image coordinates.
    const bool direct = strokeProcedure_ < 4 && (strokeProcedure_ <= 1 || appVersion_ <= 222);
    // Procedures 0 and 1 begin directly at any version. Procedure 2 does so up to version 222 and
    // takes the other way from 223 on. Procedure 4 never begins directly.
    const bool begun = direct ? TPaperState::Of(paper_).StrokeInHand().BeginStrokeDirect(
                                    TCommandContext::Replay(*flow_), stroke, x, y, p)
                              : TPaperState::Of(paper_).StrokeInHand().BeginStroke(
                                    TCommandContext::Replay(*flow_), stroke, x, y, p);
    // Set whether or not the stroke could begin, so a begin is tried once per stroke.
    // EndReplayStroke asks the document whether a stroke is really in hand.
    strokeDrawn_ = true;
    return begun;
  }
  return TPaperState::Of(paper_).StrokeInHand().AddStrokePoint(TCommandContext::Replay(*flow_),
                                                               stroke, x, y, p);
}

// Callers test figure_ first, because savedSmoothing_ has a meaning only while a figure is being
// replayed. A second call later could bring back an outdated smoothing.
void CEventPlayer::UndoFigure() {
  figure_ = false;
  if (stroke_) stroke_->Scripted = false;
  if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager())
    manager->SetSmoothing(savedSmoothing_);
}

void CEventPlayer::EndReplayStroke() {
  if (figure_) UndoFigure();
  // Remembered before the flags are cleared. They are cleared even if nothing was drawn, so the
  // player is ready for the next operation either way.
  const bool drawn = strokeDrawn_;
  strokeOpen_ = strokeDrawn_ = strokePointByPoint_ = finalPending_ = false;
  // A begin without points, or a stroke the document could not begin, ends here without touching
  // the layer or raising a hint.
  if (!drawn || !TPaperState::Of(paper_).InStroke()) return;
  TRectXYWH rect;
  TPaperState::Of(paper_).StrokeInHand().EndStroke(TCommandContext::Replay(*flow_), *stroke_, rect);
  changeHints_ |= kHintLayerPixels | kHintImage;
}

// ---- checks --------------------------------------------------------------------------

bool CEventPlayer::PlayCommand(const TCommandRow& row, const TBody& body) {
  // The row builds the command from the raw body, and a null command means that the body was
  // refused. Hints are added only after the command has run, so a failed one announces no change.
  const std::unique_ptr<IDocumentCommand> command = row.fromPacket(body.bytes);
  if (!command || !command->Run(paper_, TCommandContext::Replay(flow_))) return false;
  // A new canvas renews the replay's tools too.
  changeHints_ |= command->Changes();
  if (command->Changes() & kChangesEverything) changeHints_ |= kHintStroke | kHintNib;
  return true;
}

bool CEventPlayer::TakeColourRange(std::vector<uint8_t>& bytes) {
  if (!colorRangeValid_) return false;
  // The points can be taken once; a second call answers false until another packet arrives. The
  // vector is cleared after the move because a moved-from vector has no guaranteed content.
  bytes = std::move(colorRange_);
  colorRange_.clear();
  colorRangeValid_ = false;
  return true;
}

bool CEventPlayer::ValidLayer(int32_t index) const {
  return TPaperState::Of(paper_).IsValidLayerIndex(index);
}

bool CEventPlayer::PlayMarker(uint8_t code, const TBody& body) {
  SEmptyPacket p;
  // Markers carry no data, so the body is decoded as an empty packet before the marker takes
  // effect.
  if (!DecodedBody(body, p)) return false;
  if (code == CodeByte(ImageCode::kRecordingStart)) {
    // A recording started inside the record: its definitions follow.
    knownNibs_.clear();
    // The images go together with the identifiers that index them, so new definitions count from 0
    // again. The patterns stay in toneSet_, and only their identifiers are forgotten.
    nibImages_.clear();
    knownPatterns_.clear();
  } else {
    // The marker itself changes nothing in the document. PlayNextStep turns the flag into
    // kTickEnd, and PlayTick then moves the record state to rsEndMarker.
    endRead_ = true;
  }
  return true;
}

}  // namespace kp
