// The player of the older event stream (events/older_event_stream.h): one
// record per call, on a document in the older-stream mode (stroke
// procedure 0, no document undo, opaque layers with their own undo), with
// every operation run without recording.
//
// StartPacketPlayback (for the record that opens a canvas) switches the
// document into that mode; EndPacketPlayback brings it back to the
// current line. A player that goes while the mode is on ends it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "playback/select_slots.h"

namespace kp {

class TEventPacket;
class TFlowImage;
class TPaper;
class TStroke;
struct TOlderStrokeSettings;

// The name of a new document: TextId::UntitledDocument.
std::string UntitledDocumentName(int32_t number);
// The next number of the untitled-document counter of the process.
int32_t NextUntitledNumber();
// A new run of the program: the next untitled document is number 1 again.
void ResetUntitledNumbers();

class COlderPlayer {
 public:
  // stroke: the document window's own stroke, into which the stroke records
  // write their settings.
  COlderPlayer(TPaper& paper, TFlowImage& flow, TEventPacket& packet, TStroke& stroke);
  ~COlderPlayer();
  COlderPlayer(const COlderPlayer&) = delete;
  COlderPlayer& operator=(const COlderPlayer&) = delete;

  // Plays one record (or one point of an open stroke). True while there is
  // more to play; false at the end of the record, at a record it does not
  // know, at 520, or when a canvas record asks for a size the document
  // refuses. When the next record does not stand whole the call reads
  // nothing and answers true with refresh false (the packet's
  // EndsInsideRecord tells a caller to stop there). refresh: the caller is
  // to refresh the view and panels; opcode: the record played.
  bool PlayPacketEvent(bool& refresh, uint16_t& opcode);

  // The selection slots of the size and the canvas set up, after stroke
  // procedure 0 was selected (the document's undo manager goes). False for
  // a side outside 1..32768 or when the slots or the canvas cannot be had.
  bool StartPacketPlayback(const std::string& name, int32_t width, int32_t height);
  // Back to the current line: procedure 1, the document's undo manager
  // (the layers' own go), the slots freed, every layer and the work image
  // opaque, the stroke manager made. Nothing when the mode is not on.
  void EndPacketPlayback();
  bool Started() const { return started_; }
  const TSelectMng* SelectionSlots() const { return slots_.get(); }

  // The untitled-document counter the new canvases are named by.
  std::function<int32_t()> UntitledNumber = NextUntitledNumber;

 private:
  // A stroke record's settings onto the stroke (nothing when the block
  // could not be read); the pen kind is the caller's.
  void ApplyStrokeSettings(const TOlderStrokeSettings& settings);
  bool PlayStrokePoint();
  bool PlayRecord(uint16_t opcode, bool& refresh);
  bool NewCanvasRecord(uint16_t width, uint16_t height);
  // The slots follow a changed canvas; false when they cannot.
  bool FitSlotsToCanvas(int32_t width, int32_t height);
  void FillRect(int32_t layer, int32_t left, int32_t top, int32_t width, int32_t height,
                uint32_t colour);
  // The work image's rect (block coordinates) written into the layer, then
  // composed, previewed and painted.
  void CommitRect(int32_t layer, const TRectLTRB& rect);
  void FillPolygon(int32_t layer, const TPoint* points, int32_t count, uint32_t colour);
  void StraightStroke(int16_t penKind, const TPoint& from, const TPoint& to);
  void MergeVisible();
  void FlipVisibility(int32_t layer);
  void NavigatorFollows();
  bool OlderSlotLayer(int32_t layer) const;

  TPaper& paper_;
  TFlowImage& flow_;
  TEventPacket& packet_;
  TStroke& stroke_;
  std::unique_ptr<TSelectMng> slots_;
  bool started_ = false;
};

// What a run of RunOlderStream came to.
struct TOlderRunResult {
  int32_t Calls = 0;        // calls of PlayPacketEvent
  bool EndedInside = false;  // the record ended inside a record (or had no end)
  uint16_t LastOpcode = 0;
};

// Calls PlayPacketEvent until it reports the end, or until the record's
// remaining bytes hold no whole record (a cut stream never spins), then
// ends the older mode.
TOlderRunResult RunOlderStream(COlderPlayer& player, TEventPacket& packet);

}  // namespace kp
