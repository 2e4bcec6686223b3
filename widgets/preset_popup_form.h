// The preset popup on the screen: the drop-down window of a compact preset
// list. A resizable top-most popup that holds the full list of the same
// kind over the same set, a close button and a menu button at its top
// right corner and, for gradations and tones, a row of controls and a
// preview under the list. What it shows and does is TPresetPopupModel's
// (model/preset_popup.h); the form lays the widgets out after it, runs
// its menu through the menu runner and resizes by its own edges (at least
// the model's minimum client size).
#pragma once

#include <QPoint>
#include <QRect>
#include <array>
#include <memory>

#include "widgets/item_list_widget.h"
#include "widgets/item_picker.h"
#include "widgets/kit_control.h"
#include "model/preset_popup.h"
#include "widgets/popup_base_form.h"

namespace kp {

class TkPGlyphLabel;
class TNumLabelEditPopup;

// Shows a preset preview's frame surface.
class TPresetPreviewWidget final : public KitControl {
  Q_OBJECT

 public:
  TPresetPreviewWidget(TPresetPreview& preview, QWidget* parent);

 protected:
  const TMemoryGraphic* Picture() override { return &preview_.FrameSurface(); }
  void resizeEvent(QResizeEvent* event) override;

 private:
  TPresetPreview& preview_;
};

class TPresetPopupForm final : public TPopupBaseForm {
  Q_OBJECT

 public:
  // The popup's own sizing frame around the client area: a press on it
  // resizes the popup by that edge or corner (every side, as a sizing
  // border does), never below the minimum client size nor past the work
  // area of its monitor.
  static constexpr int kFrame = 4;

  TPresetPopupForm(std::unique_ptr<TkPListView> list, TPresetKind kind, QWidget* owner);
  ~TPresetPopupForm() override;

  TPresetPopupModel& Model() { return *model_; }
  TItemListWidget& List() const { return *list_; }
  TPresetPreviewWidget* Preview() const { return preview_; }
  // The gradation row: linear, radial, circular, return, infinity, remind.
  TkPGlyphButton* GradationButton(int index) const { return gradButtons_[index]; }
  TNumLabelEditPopup* RepeatEdit() const { return repeatEdit_; }
  // The tone row: scale, left, top.
  TNumLabelEditPopup* ToneEdit(int index) const { return toneEdits_[index]; }
  TkPGlyphButton* InvertButton() const { return invertButton_; }
  QRect CloseButtonRect() const;
  QRect MenuButtonRect() const;
  // Opens the menu at the menu button (the installed menu runner shows it).
  void RunMenu();
  // The model's client size made the form's.
  void ApplyClientSize();

 protected:
  void LoadPopupLayout() override;
  void SavePopupLayout() override;
  void DoClose() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Edges under a point: bit 0 right, bit 1 bottom, bit 2 left, bit 3 top.
  int EdgesAt(QPoint point) const;
  // The drag of the sizing frame to a mouse position on the screen.
  void ResizeTo(QPoint global);
  void LayOut();
  void BuildGradationRow();
  void BuildToneRow();
  void ReadControls();
  void ApplyGradationButtons();

  std::unique_ptr<TPresetPopupModel> model_;
  TItemListWidget* list_ = nullptr;
  TPresetPreviewWidget* preview_ = nullptr;
  std::array<TkPGlyphButton*, 6> gradButtons_{};
  TkPGlyphLabel* repeatLabel_ = nullptr;
  TNumLabelEditPopup* repeatEdit_ = nullptr;
  std::array<TkPGlyphLabel*, 3> toneLabels_{};
  std::array<TNumLabelEditPopup*, 3> toneEdits_{};
  TkPGlyphButton* invertButton_ = nullptr;
  bool closeHot_ = false, closePressed_ = false, menuHot_ = false;
  bool reading_ = false;
  int resizing_ = 0;
  QPoint resizeFrom_;
  QRect resizeStart_;
};

}  // namespace kp
