/*
 * Builds the colour controls of the tool window and ties them to one TColorPanelModel, which holds
 * the logic. Edits, picker and layout buttons report to the model. The model answers through
 * callbacks that swap the picker, press a button or announce new tool colours. The controls are
 * therefore created in the order in which the model needs them, and the callbacks are cut before
 * the panel goes.
 */
#include "app/tool_color_panel.h"

#include <QContextMenuEvent>
#include <QLabel>

#include "raster/app_profile.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/color_picker_widget.h"
#include "widgets/item_picker.h"
#include "kit/glyphs.h"
#include "widgets/num_edit.h"

namespace kp {

namespace {

// layout is the model's number for the arrangement and also the index into buttons_; top is the
// button's y position in the panel.
struct TLayoutButtonRow {
  int32_t layout, top;
  TkPGlyphType glyph;
  TextId hint;
};
// Top to bottom: area and slider, hue circle and area, hue circle and
// slider, sliders.
constexpr TLayoutButtonRow kLayoutButtons[kColorLayoutCount] = {
    {0, 2, kgColSampAreaS, TextId::ToolPanelColorAreaSliderHint},
    {2, 18, kgColSampCircleA, TextId::ToolPanelColorRingAreaHint},
    {3, 34, kgColSampCircleS, TextId::ToolPanelColorRingSliderHint},
    {1, 50, kgColSampSlider, TextId::ToolPanelColorSlidersHint},
};

TPoint GlobalOf(const QPoint& at) { return {at.x(), at.y()}; }

}  // namespace

// The twin cell comes first because the model is built on the cell's own model; the edits then
// attach to the model's components, and the picker is handed over last.
TToolColorPanel::TToolColorPanel(TToolColors& colors, CAppProfile& profile, QWidget* parent)
    : QWidget(parent) {
  setFixedSize(210, 98);
  cell_ = new TTwinColorCellWidget(this);
  cell_->setGeometry(12, 61, 32, 32);
  model_ = std::make_unique<TColorPanelModel>(colors, profile, cell_->Model());
  for (int32_t i = 0; i < 3; ++i) {
    auto* label = new QLabel(this);
    label->setGeometry(6, 5 + 19 * i, 8, 12);
    labels_[static_cast<size_t>(i)] = label;
    auto* edit = new TNumEdit(this);
    edit->setGeometry(16, 3 + 19 * i, 28, 17);
    edit->SetFormatString("%1.0f");
    edit->SetAssociate(&model_->Component(i));
    edits_[static_cast<size_t>(i)] = edit;
  }
  picker_ = new TColorPickerWidget(this);
  picker_->setGeometry(46, 0, 136, 96);
  picker_->Model().SetColorSpace(model_->Layouts().RememberedSpace(0));
  picker_->SetOnChange([this](TCustomColorPicker&) { model_->PickerChanged(); });
  model_->SetPicker(&picker_->Model());
  // The model is read from picker_ after the change has succeeded. A null result tells the caller
  // that no picker took the old one's place.
  model_->replacePicker = [this](int32_t layout, uint8_t space) -> TCustomColorPicker* {
    if (!ChangePickerKind(picker_, layout, space)) return nullptr;
    return &picker_->Model();
  };
  model_->pressLayoutButton = [this](int32_t layout) {
    buttons_[static_cast<size_t>(layout)]->Model().SetDown(true);
  };
  model_->toolColorsChanged = [this](uint32_t a, uint32_t b) {
    // The labels are renewed before the owner is told, so a listener finds the panel already
    // showing the current colour space.
    ShowLabels();
    if (colorsChanged) colorsChanged(a, b);
  };
  for (const TLayoutButtonRow& row : kLayoutButtons) {
    auto* button = new TkPGlyphButton(this);
    button->setGeometry(184, row.top, 26, 16);
    button->SetGlyphType(row.glyph);
    button->SetHint(QString::fromUtf8(Text(row.hint)));
    button->Model().SetGroupIndex(3);
    // Table order differs from layout order: the second row is layout 2, so its button goes to
    // buttons_[2] and its click chooses 2.
    const int32_t layout = row.layout;
    button->OnClick = [this, layout, button] {
      model_->ChooseLayout(layout, true, (Keys().ModifierState() & kModAlt) != 0,
                           button->Model().Dropped());
    };
    button->installEventFilter(this);
    buttons_[static_cast<size_t>(layout)] = button;
  }
  buttons_[0]->Model().SetDown(true);
  // The controls show the tool colours; the settings keep theirs until the
  // first change.
  const int32_t fg = profile.fgCol, bg = profile.bgCol;
  model_->UpdateColorPanel();
  profile.fgCol = fg;
  profile.bgCol = bg;
}

TToolColorPanel::~TToolColorPanel() {
  model_->toolColorsChanged = nullptr;
  model_->replacePicker = nullptr;
}

// A colour space without component ranges leaves the previous labels standing.
void TToolColorPanel::ShowLabels() {
  TColorComponentRanges ranges;
  if (!ColorComponentRanges(picker_->Model().ColorSpace(), ranges)) return;
  for (size_t i = 0; i < 3; ++i) labels_[i]->setText(QString::fromUtf8(ranges.labels[i]));
}

void TToolColorPanel::UpdateColorPanel() { model_->UpdateColorPanel(); }

TPopupMenuModel& TToolColorPanel::PopColor() {
  BuildColorViewMenu(*model_, popColor_);
  return popColor_;
}

TPopupMenuModel& TToolColorPanel::PopColSamp() {
  BuildColorSpaceMenu(*model_, popColSamp_);
  return popColSamp_;
}

void TToolColorPanel::contextMenuEvent(QContextMenuEvent* event) {
  const TPoint at = GlobalOf(event->globalPos());
  RunPopupMenu(PopColor(), at, {at.x, at.y, at.x, at.y});
}

bool TToolColorPanel::eventFilter(QObject* watched, QEvent* event) {
  // The layout buttons share their own popup: the spaces.
  if (event->type() == QEvent::ContextMenu) {
    for (TkPGlyphButton* button : buttons_)
      if (watched == button) {
        const TPoint at = GlobalOf(static_cast<QContextMenuEvent*>(event)->globalPos());
        RunPopupMenu(PopColSamp(), at, {at.x, at.y, at.x, at.y});
        // Returning true ends the event here; otherwise it could go on to the panel, whose
        // contextMenuEvent opens the other popup.
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kp
