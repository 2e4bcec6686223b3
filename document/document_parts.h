// TDocumentParts: what a command reaches of its document.
//
// A command (document/commands/) reads and changes its document through
// the document's interfaces, each named for what it does, and through the
// document's layer and mask lists; it never holds the document itself.
// Whoever runs a command (the window, a model, the player) hands it the
// document, and the parts are taken from it (the conversion from TPaper&).
// The parts are references: the object is a value, cheap to make, and a
// command passes it on to the commands and steps it runs.
#pragma once

namespace kp {

class CLayerMngr;
class CMaskMngr;
class IDocumentBuilder;
class IDocumentHistory;
class IDocumentPicture;
class IDocumentSession;
class IDocumentWork;
class IPaintDocument;
class IUndoDocument;
class TPaper;
class TPaperState;

struct TDocumentParts {
  // The parts of a document.
  TDocumentParts(TPaper& paper);  // NOLINT: the implicit conversion is the point

  // The layer list and the mask list: the document's at the time of the
  // call (a command may swap them for new ones).
  CLayerMngr& Layers() const;
  CMaskMngr& Masks() const;
  // What a function that only reads the document takes.
  operator TPaperState&() const { return State; }

  // What the document is (canvas, layers, masks, flags) and the questions
  // that only read it.
  TPaperState& State;
  // What builds: layers put in and taken out whole, the canvas and its
  // managers set up, the background colour.
  IDocumentBuilder& Builder;
  // What paints: the work image, writing it back, the layer redraw.
  IDocumentWork& Work;
  // What shows: the canvas image, thumbnails, the outline, the panels.
  IDocumentPicture& Picture;
  // What keeps history: the recorded run of a command, its undo record.
  IDocumentHistory& History;
  // The window, its services, the modified flag and the current stroke.
  IDocumentSession& Session;
  // What the painting engine reads and draws through.
  IPaintDocument& Paint;
  // What the undo records the undo manager applies (an attribute, the
  // background colour) read and change of the document.
  IUndoDocument& UndoTarget;
};

}  // namespace kp
