/*
 * Passes stroke points from tool events to the shared stroke input rules and lets those rules act
 * on the document. Each AddPoint or EndAt builds a short-lived TSession, which holds references
 * and no stroke state, so a stroke can span many sessions because the document keeps it open. The
 * first accepted point begins the stroke, later ones extend it, and EndAt or Abandon closes it.
 * Coordinates are on the canvas from the start, so callers with client points convert them first.
 */
#include "model/tools/freehand_tool.h"

#include "document/command_context.h"
#include "document/stroke_in_hand.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "model/canvas_input.h"

namespace kp {

// One stroke's input on the document: the rules of StrokePointInput read
// the document's own stroke state and call its stroke operations.
class TFreehandTool::TSession final : public IStrokeInputWindow {
 public:
  TSession(TPaper& paper, TFlowImage& flow, IToolHost& host)
      : paper_(paper),
        state_(TPaperState::Of(paper)),
        strokes_(TPaperState::Of(paper).StrokeInHand()),
        flow_(flow),
        host_(host) {}
  bool IsPlaying() const override { return host_.IsPlaying(); }
  bool ModifierHeld() const override { return host_.ModifierHeld(); }
  // The point arrives in canvas coordinates.
  void ToCanvasPoint(float&, float&, bool) const override {}
  void SetCursorPosition(int32_t x, int32_t y) override { host_.SetCanvasCursor(x, y); }
  void StoreInputTime() override { host_.NoteStrokeInput(); }
  // A stroke is open on the document or in its recorder.
  bool IsEventBusy() const override {
    return state_.InStroke() || state_.EventManager().InStroke();
  }
  int32_t StrokePointCount() const override {
    // A stroke open in the recorder is counted there; the document's count holds in the other
    // cases, so the rules see the count of the stroke that is open.
    const CEventMngr& events = state_.EventManager();
    return events.InStroke() ? events.StrokePoints() : state_.StrokePoints();
  }
  int32_t CurrentLayerIndex() const override { return state_.CurrentLayerIndex(); }
  uint8_t StrokeProc() const override { return state_.CurrentStrokeProc; }
  float ZoomRatio() const override { return state_.View().ZoomRatio(); }
  TFloatPoint ManagerLastPoint() const override {
    TStrokePoint point;
    if (CStrokeMngr* manager = IDocumentSession::Of(paper_).StrokeManager())
      manager->NewestPoint(point);
    return {point.x, point.y};
  }
  void SetModified() override { host_.MarkModified(); }
  void BeginStroke(TStroke& stroke, float x, float y, float pressure) override {
    strokes_.BeginStroke(TCommandContext::Interactive(flow_), stroke, x, y, pressure);
  }
  void AddStrokePoint(TStroke& stroke, float x, float y, float pressure) override {
    strokes_.AddStrokePoint(TCommandContext::Interactive(flow_), stroke, x, y, pressure);
  }
  void EndStroke(TStroke& stroke) override {
    TRectXYWH rect;
    // The layer index is taken before the stroke is ended. The rectangle is read just when
    // EndStroke answers true, while the host is told of the end in both cases.
    const int32_t layer = state_.CurrentLayerIndex();
    // The stroke's layer shows it in its thumbnail and the navigator.
    if (strokes_.EndStroke(TCommandContext::Interactive(flow_), stroke, rect))
      IDocumentPicture::Of(paper_).UpdatePreviews(false, layer, rect.x, rect.y, rect.w, rect.h);
    host_.StrokeEnded();
  }

 private:
  TPaper& paper_;
  const TPaperState& state_;
  TStrokeInHand& strokes_;
  TFlowImage& flow_;
  IToolHost& host_;
};

int32_t TFreehandTool::AddPoint(TStroke& stroke, float x, float y, float pressure) {
  TSession session(paper_, flow_, host_);
  return StrokePointInput(session, stroke, false, x, y, pressure);
}

void TFreehandTool::EndAt(TStroke& stroke, float x, float y) {
  TSession session(paper_, flow_, host_);
  EndStrokeInput(session, stroke, false, x, y);
}

TToolAnswer TFreehandTool::Begin(const TToolEvent& event) {
  // While the pen is near the tablet only its packets draw.
  if (host_.PenNear()) return {};
  if (TStroke* stroke = host_.CurrentStroke()) AddPoint(*stroke, event.x, event.y, event.pressure);
  return {};
}

// The host hears of the movement even when AddPoint dropped the point, since its answer is not
// used here.
TToolAnswer TFreehandTool::Motion(const TToolEvent& event) {
  TStroke* stroke = host_.CurrentStroke();
  if (!stroke || host_.PenNear()) return {};
  AddPoint(*stroke, event.x, event.y, event.pressure);
  host_.DragMoved();
  return {};
}

// Unlike Begin and Motion this does not ask for the pen, and the host's drag is ended even without
// a current stroke.
TToolAnswer TFreehandTool::End(const TToolEvent& event) {
  if (TStroke* stroke = host_.CurrentStroke()) EndAt(*stroke, event.x, event.y);
  host_.DragEnded();
  return {};
}

// The abort is asked for just while the document has a stroke open; a call at any other time does
// nothing. It goes past the session's EndStroke, so this path updates no previews itself.
void TFreehandTool::Abandon() {
  TStroke* stroke = host_.CurrentStroke();
  if (stroke && TPaperState::Of(paper_).InStroke())
    TPaperState::Of(paper_).StrokeInHand().AbortStroke(flow_, *stroke);
}

}  // namespace kp
