// What painting needs of the tool window: the preset sets and current
// choices it owns.
//
// The tool window lives above the engine; the application installs its
// implementation (InstallToolWindow), tests a fake. Until one is installed
// the default serves: the engine's empty tone set, no gradations, no nib
// and no brush renderer.
#pragma once

#include <cstdint>

namespace kp {

class CToneMngr;
class CGradMngr;
class CColorSlotGroup;
class CPenShapeObj;
class CPenRender;

// The engine's own tone set without items, which lives as long as the
// process. Nothing may be added to it.
CToneMngr& EmptyToneSet();

// Each operation has a quiet default, so an implementation overrides only
// what it holds. Which tone set a replayed record paints with is the
// document's choice (its recorder carries one); this is the tool window's.
class IToolWindow {
 public:
  virtual ~IToolWindow() = default;
  // The tool window's tone set; never null. Without one of its own, the
  // engine's empty tone set (EmptyToneSet).
  virtual CToneMngr& ToneManager() { return EmptyToneSet(); }
  // The tool window's gradation set; nullptr when there is none.
  virtual CGradMngr* GradationManager() { return nullptr; }
  // The stops of the gradation list's current gradation; nullptr when the
  // list has none.
  virtual CColorSlotGroup* CurrentGradationSlots() { return nullptr; }
  // The nib of the tool window's current tool; nullptr when there is none.
  virtual CPenShapeObj* CurrentNib() { return nullptr; }
  // The main window's brush renderer, which strokes paint with while no
  // record plays; nullptr when there is none.
  virtual CPenRender* BrushRenderer() { return nullptr; }
  // The tool window's first and second colours, 0xAARRGGBB with alpha 255;
  // black and white without a tool window.
  virtual void ToolColors(uint32_t& primary, uint32_t& secondary) {
    primary = 0xFF000000u;
    secondary = 0xFFFFFFFFu;
  }
};

// The installed tool window, never null (the default without one).
IToolWindow& ToolWindow();
// Installs one (nullptr: the default again) and returns the previous one.
// The caller keeps the object alive while it is installed.
IToolWindow* InstallToolWindow(IToolWindow* window);

}  // namespace kp
