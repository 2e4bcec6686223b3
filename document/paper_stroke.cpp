// The document's choice of stroke procedure, the stroke manager's life and
// the check of input points (the stroke in hand and the procedures
// themselves: document/stroke_in_hand.cpp).
#include <algorithm>
#include <cmath>
#include <new>

#include "document/paper.h"
#include "document/paper_stroke.h"
#include "events/event_mngr.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "raster/host.h"

namespace kp {

bool SanitizeStrokePoint(float& x, float& y, float& pressure) {
  // All three values are tested before any is written, so a dropped point leaves the caller's
  // values as they were.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(pressure)) return false;
  x = ClampFloat(x, -kStrokeCoordinateLimit, kStrokeCoordinateLimit);
  y = ClampFloat(y, -kStrokeCoordinateLimit, kStrokeCoordinateLimit);
  pressure = ClampFloat(pressure, 0.0f, 1.0f);
  return true;
}

// ---- procedure slot and stroke manager ---------------------------------------------------

bool TPaper::SelectStrokeProc(int32_t number) {
  // Procedure 2 is refused until CreateStrokeManager has raised the highest number; 0 passes this
  // test but falls to the default, so it cannot be chosen here.
  if (number < 0 || number > HighestStrokeProc) return false;
  switch (number) {
    case 1:
      SetPaperStrokeProcDab(*this);
      return true;
    case 2:
      SetPaperStrokeProcManaged(*this);
      return true;
    default:
      return false;
  }
}

bool TPaper::CreateStrokeManager() {
  if (HighestStrokeProc > 1) return true;
  // If the allocation fails, the highest number stays below 2, so a choice of 2 is refused below
  // and the procedure in use stays.
  strokeManager_.reset(new (std::nothrow) CStrokeMngr(CurrentStroke(), CurrentPenRender()));
  // Raised before the selection, which would otherwise refuse 2.
  if (strokeManager_) HighestStrokeProc = 2;
  SelectStrokeProc(services_.settings ? services_.settings->ChosenStrokeProc() : 2);
  BindStrokeManager(true);
  if (strokeManager_) strokeManager_->SetStroke(CurrentStroke());
  return strokeManager_ != nullptr;
}

void TPaper::FreeStrokeManager() {
  strokeManager_.reset();
  events_->TakeStrokeManager();
  HighestStrokeProc = 1;
  // Procedure 2 must not stay selected without its manager; 0 and 1 are left alone.
  if (CurrentStrokeProc > 1) SetPaperStrokeProcDab(*this);
}

CPenRender* TPaper::CurrentPenRender() const {
  // A replay's renderer goes before the event record's, and that before the tool window's.
  if (replay_) return replay_->ReplayPenRender();
  return Playing() ? events_->PenRender() : ToolWindow().BrushRenderer();
}

void TPaper::BindStrokeManager(bool refresh) {
  events_->TakeStrokeManager();
  if (refresh && !Playing()) RefreshStrokeManager();
}

void TPaper::RefreshStrokeManager() {
  if (!strokeManager_ || Playing()) return;
  // Without a current stroke the manager keeps the one it had, yet its settings are still
  // refreshed.
  if (TStroke* stroke = CurrentStroke()) strokeManager_->SetStroke(stroke);
  strokeManager_->RefreshSettings();
}

}  // namespace kp
