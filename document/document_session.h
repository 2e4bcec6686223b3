// IDocumentSession: a document as the program around it sets it up and asks
// it while it is worked on.
//
// Its window and what it is lent, whether a command may change it now, the
// stroke its operations use and the stroke engine that paints it, and the
// memory it holds. TPaper (document/paper.h) is one; a file that holds a
// TPaper reaches it through Of without seeing TPaper's definition.
#pragma once

#include <cstdint>

namespace kp {

class CPenRender;
class CStrokeMngr;
class IDocumentObserver;
class IReplayObjects;
class TPaper;
class TStroke;
struct TDocumentServices;

class IDocumentSession {
 public:
  static IDocumentSession& Of(TPaper& paper);
  virtual ~IDocumentSession() = default;

  // ---- window and services ----
  virtual IDocumentObserver* Observer() const = 0;
  // What the program around the document lends it (none by default).
  virtual const TDocumentServices& Services() const = 0;
  // Whether a command may change the document now (IEditPermission); true
  // when nothing was lent to say otherwise.
  virtual bool MayEdit(bool ignorePaperLock, bool allowDuringPlayback,
                       bool onlyWhenPaused) const = 0;
  // The player of a record installs its replay objects for the time it
  // plays (TPaper::SetReplayObjects); nullptr when none.
  virtual IReplayObjects* ReplayObjects() const = 0;
  // The player of a record installs its replay objects for the time it
  // plays (nullptr takes them off); not owned.
  virtual void SetReplayObjects(IReplayObjects* replay) = 0;
  // The stroke whose settings the document's operations use: the player's
  // while a record plays, the window's own while an older event stream
  // plays, else the tool window's current stroke.
  virtual TStroke* CurrentStroke() const = 0;

  // ---- the stroke engine ----
  // The document's stroke manager; nullptr until one is made.
  virtual CStrokeMngr* StrokeManager() = 0;
  // 1 or 2 when available (2 needs the stroke manager); false, nothing
  // changed, for another number or one above the highest.
  virtual bool SelectStrokeProc(int32_t number) = 0;
  // Makes the stroke manager over the current stroke and pen renderer (true
  // at once when the highest procedure is already 2), switches to the
  // engine its settings choose (IDocumentSettings::ChosenStrokeProc) and
  // binds the manager. Whether one was made.
  virtual bool CreateStrokeManager() = 0;
  // The brush renderer strokes use: the recorder's while a record plays,
  // otherwise the main window's (through the tool window seam).
  virtual CPenRender* CurrentPenRender() const = 0;
  // The recorder takes the document's manager; with refresh (and nothing
  // playing) RefreshStrokeManager.
  virtual void BindStrokeManager(bool refresh) = 0;
  // The manager re-reads the current stroke's settings (after the tool
  // settings changed); nothing while a record plays.
  virtual void RefreshStrokeManager() = 0;

  // ---- memory ----
  // What the document holds, in 64 bits: the canvas, view and navigator
  // images and the window's work image and channel at their allocated
  // sizes, the layers (tile memory taken, bookkeeping, thumbnails), the
  // masks and the undo and redo lists; the layer and undo parts also go out.
  virtual int64_t MemoryUsage(int64_t& layerBytes, int64_t& undoBytes) const = 0;
  // Whether the document has changes not saved yet (its settings' answer).
  virtual bool Modified() const = 0;
  // Tells the window; false without one.
  virtual bool SetModified(bool modified) = 0;
};

}  // namespace kp
