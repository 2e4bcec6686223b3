// Making and owning a document from a file that does not see TPaper whole.
//
// TPaperHandle owns a paper as std::unique_ptr<TPaper> would, with a deleter
// defined beside TPaper, so that a test, a benchmark or a window can hold one
// knowing only its declaration. What the holder does with it goes through
// the narrow views of the document: TPaperState::Of for what it is, the
// command families' Of (document/commands/) for what changes it, and the
// document's interfaces (IDocumentBuilder, IDocumentPicture, IDocumentWork,
// IDocumentHistory, IDocumentSession) for the rest.
#pragma once

#include <memory>
#include <type_traits>

#include "document/document_services.h"
#include "document/paper_types.h"

namespace kp {

class IDocumentObserver;
class IPaintDocument;
class IUndoDocument;
class TPaper;

struct TPaperDelete {
  void operator()(TPaper* paper) const;
};
using TPaperHandle = std::unique_ptr<TPaper, TPaperDelete>;

// TPaper::Create's three forms: the paper of a window (which may be null),
// or nullptr when any of its managers or images cannot be created.
TPaperHandle NewPaper(IDocumentObserver* window, const TPaperOptions& options = {});
TPaperHandle NewPaper(IDocumentObserver* window, const TDocumentServices& services,
                      const TPaperOptions& options = {});
template <class Window>
  requires(std::is_base_of_v<IDocumentObserver, Window> && !std::is_same_v<Window, IDocumentObserver>)
TPaperHandle NewPaper(Window* window, const TPaperOptions& options = {}) {
  return NewPaper(static_cast<IDocumentObserver*>(window), TDocumentServices::Of(window), options);
}

// The document as the painting routines and the undo records see it.
IPaintDocument& PaintDocumentOf(TPaper& paper);
IUndoDocument& UndoDocumentOf(TPaper& paper);

}  // namespace kp
