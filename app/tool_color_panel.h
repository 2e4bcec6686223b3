// The colour panel of the tool window: the twin cell, the colour picker in
// one of four layouts and the three component edits over the colour view's
// model (model/color_panel.h), with the layout buttons and the two
// popups.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "kit/menu_entries.h"
#include "model/color_panel.h"

class QLabel;

namespace kp {

class CAppProfile;
class TColorPickerWidget;
class TkPGlyphButton;
class TNumEdit;
class TTwinColorCellWidget;

class TToolColorPanel final : public QWidget {
  Q_OBJECT

 public:
  TToolColorPanel(TToolColors& colors, CAppProfile& profile, QWidget* parent = nullptr);
  ~TToolColorPanel() override;

  TColorPanelModel& Model() { return *model_; }
  TColorPickerWidget& Picker() const { return *picker_; }
  TTwinColorCellWidget& Cell() const { return *cell_; }
  TNumEdit& Edit(int32_t index) const { return *edits_[static_cast<size_t>(index)]; }
  QLabel& EditLabel(int32_t index) const { return *labels_[static_cast<size_t>(index)]; }
  TkPGlyphButton& LayoutButton(int32_t layout) const {
    return *buttons_[static_cast<size_t>(layout)];
  }
  // The two popups as they drop (PopColor, PopColSamp).
  TPopupMenuModel& PopColor();
  TPopupMenuModel& PopColSamp();

  // The tool colours changed elsewhere: every control shows them.
  void UpdateColorPanel();
  // Fired after the panel wrote the tool colours (the stroke and the
  // gradations follow).
  std::function<void(uint32_t front, uint32_t back)> colorsChanged;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowLabels();

  std::unique_ptr<TColorPanelModel> model_;
  TTwinColorCellWidget* cell_ = nullptr;
  TColorPickerWidget* picker_ = nullptr;
  std::array<TNumEdit*, 3> edits_{};
  std::array<QLabel*, 3> labels_{};
  std::array<TkPGlyphButton*, kColorLayoutCount> buttons_{};
  TPopupMenuModel popColor_, popColSamp_;
};

}  // namespace kp
