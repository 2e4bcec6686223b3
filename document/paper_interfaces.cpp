// The document's interfaces, had from a TPaper by the files that see it only
// declared.
#include "document/paper.h"

namespace kp {

IDocumentSession& IDocumentSession::Of(TPaper& paper) { return paper; }
IDocumentBuilder& IDocumentBuilder::Of(TPaper& paper) { return paper; }
IDocumentWork& IDocumentWork::Of(TPaper& paper) { return paper; }
IDocumentPicture& IDocumentPicture::Of(TPaper& paper) { return paper; }
IDocumentHistory& IDocumentHistory::Of(TPaper& paper) { return paper; }

}  // namespace kp
