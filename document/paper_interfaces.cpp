// The document's interfaces and command families, had from a TPaper by the
// files that see it only declared; and the making and freeing of a paper for
// them (document/paper_handle.h).
#include "document/paper.h"
#include "document/paper_handle.h"

namespace kp {

IDocumentSession& IDocumentSession::Of(TPaper& paper) { return paper; }
IDocumentBuilder& IDocumentBuilder::Of(TPaper& paper) { return paper; }
IDocumentWork& IDocumentWork::Of(TPaper& paper) { return paper; }
IDocumentPicture& IDocumentPicture::Of(TPaper& paper) { return paper; }
IDocumentHistory& IDocumentHistory::Of(TPaper& paper) { return paper; }
IPaintDocument& PaintDocumentOf(TPaper& paper) { return paper; }
IUndoDocument& UndoDocumentOf(TPaper& paper) { return paper; }

TPaperCanvasCommands& TPaperCanvasCommands::Of(TPaper& paper) { return paper; }
TPaperFillCommands& TPaperFillCommands::Of(TPaper& paper) { return paper; }
TPaperGradationCommands& TPaperGradationCommands::Of(TPaper& paper) { return paper; }
TPaperLayerCommands& TPaperLayerCommands::Of(TPaper& paper) { return paper; }
TPaperLinkCommands& TPaperLinkCommands::Of(TPaper& paper) { return paper; }
TPaperMaskCommands& TPaperMaskCommands::Of(TPaper& paper) { return paper; }
TPaperMoveCommands& TPaperMoveCommands::Of(TPaper& paper) { return paper; }
TPaperSelectionCommands& TPaperSelectionCommands::Of(TPaper& paper) { return paper; }
TPaperStrokeCommands& TPaperStrokeCommands::Of(TPaper& paper) { return paper; }
TPaperTransformCommands& TPaperTransformCommands::Of(TPaper& paper) { return paper; }

void TPaperDelete::operator()(TPaper* paper) const { delete paper; }

TPaperHandle NewPaper(IDrawWindow* window, const TPaperOptions& options) {
  return TPaperHandle(TPaper::Create(window, options).release());
}

TPaperHandle NewPaper(IDrawWindow* window, const TDocumentServices& services,
                      const TPaperOptions& options) {
  return TPaperHandle(TPaper::Create(window, services, options).release());
}

}  // namespace kp
