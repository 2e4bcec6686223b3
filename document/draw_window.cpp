#include "document/draw_window.h"

#include "document/paper.h"

namespace kp {

bool IDrawWindow::ContinueEventRecording(TPaper& paper) { return paper.ResumeLoadedRecord(); }

}  // namespace kp
