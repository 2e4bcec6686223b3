// The glyph label: one tool glyph, centred, which doubles as a scrubbing
// handle (dragging it sideways changes a value by one unit per hundred
// pixels). The behaviour is TGlyphLabelModel's (kit/glyph_label.h); the
// owner assigns its events through Model(). The label takes its images
// from the program's glyph manager.
#pragma once

#include "kit/glyph_label.h"
#include "widgets/kit_control.h"

namespace kp {

class TkPGlyphLabel : public KitControl {
  Q_OBJECT

 public:
  explicit TkPGlyphLabel(QWidget* parent = nullptr);

  TGlyphLabelModel& Model() { return model_; }
  TkPGlyphType GlyphType() const { return model_.GlyphType(); }
  void SetGlyphType(TkPGlyphType type);
  bool ReadOnly() const { return model_.ReadOnly(); }
  // A read-only label shows its glyph and answers no mouse input.
  void SetReadOnly(bool readOnly);

 protected:
  // The parent's face, then the glyph over it.
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void MouseDoubleClick(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TGlyphLabelModel model_;
};

}  // namespace kp
