// What the document window redraws after a command, from what the command
// says it changes (TCommandChange, document/commands/command.h): the one
// mapping for a command a person runs through the window and for one the
// player replays. Each side redraws its parts in its own way (a replayed
// step renews the navigator's picture from the canvas, a person's command
// rebuilds the view); which parts follow a change is said here alone.
#pragma once

#include <cstdint>

namespace kp {

// The parts of a document window that follow a command.
class ICommandRefresh {
 public:
  virtual ~ICommandRefresh() = default;
  // The view and every panel of the document (the layer and mask panels
  // and the navigator's state); canvasResized: the canvas took a new size.
  virtual void RefreshViewAndPanels(bool canvasResized) = 0;
  // The view alone (a selection's outline).
  virtual void RefreshView() = 0;
  virtual void RefreshLayerPanel() = 0;
  virtual void RefreshMaskPanel() = 0;
  // The navigator's picture of the canvas.
  virtual void RefreshNavigator() = 0;
  // The window's title and the status bar's figures of the image.
  virtual void UpdateTitle() = 0;
};

// Every bit a command may say it changes.
uint32_t AllCommandChanges();

// Redraws the parts of the window that the changes (TCommandChange bits)
// reach; nothing for none.
void RefreshAfterChanges(uint32_t changes, ICommandRefresh& window);

}  // namespace kp
