/*
 * Binds one paper to all the interfaces a command uses; the paper must outlive these references.
 */
#include "document/document_parts.h"

#include "document/paper.h"

namespace kp {

TDocumentParts::TDocumentParts(TPaper& paper)
    : State(paper),
      Builder(paper),
      Work(paper),
      Picture(paper),
      History(paper),
      Session(paper),
      Paint(paper),
      UndoTarget(paper) {}

// Fetched per call, since a stored reference would still name the old manager after
// SwapLayerManager.
CLayerMngr& TDocumentParts::Layers() const { return State.LayerManager(); }
CMaskMngr& TDocumentParts::Masks() const { return State.MaskManager(); }

}  // namespace kp
