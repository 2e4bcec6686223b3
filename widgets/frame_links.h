// What the main window (app/main_form.h) asks of its document windows and of
// the tool window. Each comes with its own part of the program; until then
// the defaults answer quietly (no key handled, nothing busy, closing allowed).
#pragma once

#include "model/main_frame.h"

class QWheelEvent;
class QWidget;

namespace kp {

class IDockFrame;

// A document window of the frame (the widget of an MDI sub-window).
class IFrameDocument : public IDocumentKeyHandler {
 public:
  // Its events are being played or recorded: keys wait.
  virtual bool IsEventBusy() const { return false; }
  // It plays a record (its own replayed stroke may keep it busy).
  virtual bool PlaysEvents() const { return false; }
  // Asked before the program closes; false keeps every window open.
  virtual bool CloseQuery() { return true; }
  // The window became, or is no longer, the active one.
  virtual void FormActivate() {}
  virtual void FormDeactivate() {}
  // The frame's 50 ms timer, for every document window in child order.
  virtual void TimerTick() {}
  // What the size panel shows of it.
  virtual TSizeFacts SizeFacts() const { return {}; }
};

// The tool window as the frame sees it.
class IFrameToolWindow : public IShortcutKeyHandler {
 public:
  // The window is one of the floating panels.
  virtual bool IsFloatWindow(const QWidget* window) const { return false; }
  // Asked when the program closes (modified preset sets); false keeps it open.
  virtual bool ExitQuery() { return true; }
  // The first activation: the layout from the settings, colours, lists.
  virtual void FinishStartup() {}
  // The frame is minimised or hidden, and shown again: the floating panels
  // follow.
  virtual void HideFloatingPanels() {}
  virtual void ShowFloatingPanels() {}
  // A wheel turned over no panel that took it; true when the docking
  // manager used it.
  virtual bool OfferWheel(QWheelEvent& wheel) { return false; }
  // The main window takes the tool window (its floating panels stay above
  // it), or lets it go (null).
  virtual void AttachFrame(IDockFrame* frame) {}
  // The settings are about to be written: the panels' arrangement and state
  // go into them.
  virtual void StoreState() {}
  // The frame's document area moved or changed its size. A built-in
  // arrangement that nobody has changed since follows it; true when the
  // floating windows moved.
  virtual bool FrameAreaChanged() { return false; }
};

}  // namespace kp
