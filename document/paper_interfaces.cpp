// The document's state and interfaces, had from a TPaper by the files that
// see it only declared; and the making and freeing of a paper for
// them (document/paper_handle.h).
#include "document/paper.h"
#include "document/paper_handle.h"

namespace kp {

const TPaperState& TPaperState::Of(const TPaper& paper) { return paper; }
TPaperState& TPaperState::Of(TPaper& paper) { return paper; }
IDocumentSession& IDocumentSession::Of(TPaper& paper) { return paper; }
IDocumentBuilder& IDocumentBuilder::Of(TPaper& paper) { return paper; }
IDocumentWork& IDocumentWork::Of(TPaper& paper) { return paper; }
IDocumentPicture& IDocumentPicture::Of(TPaper& paper) { return paper; }
IDocumentHistory& IDocumentHistory::Of(TPaper& paper) { return paper; }
IPaintDocument& PaintDocumentOf(TPaper& paper) { return paper; }
IUndoDocument& UndoDocumentOf(TPaper& paper) { return paper; }

void TPaperDelete::operator()(TPaper* paper) const { delete paper; }

TPaperHandle NewPaper(IDocumentObserver* window, const TPaperOptions& options) {
  return TPaperHandle(TPaper::Create(window, options).release());
}

TPaperHandle NewPaper(IDocumentObserver* window, const TDocumentServices& services,
                      const TPaperOptions& options) {
  return TPaperHandle(TPaper::Create(window, services, options).release());
}

}  // namespace kp
