// The tool window's options panel: the controls of the current tool's
// options (the brush list with the brush's values, the nib-shape control,
// the pressure and antialiasing toggles, the gradation list with its
// attributes, the tone picker (its drop-down lists the tone set and opens
// the tone editor), the seed tools' range and sample source, the button that ends
// the keyboard move mode) on the kit's controls. What is shown, enabled and
// where, and what a change writes, is TToolOptionsModel's
// (model/tool_options.h); the panel mirrors it.
//
// While a document replays its record the panel is the playback display:
// the replayed stroke's values, read only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "raster/texts.h"
#include "kit/glyphs.h"
#include "model/tool_list_menus.h"
#include "model/tool_options.h"
#include "widgets/popup_base_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kp {

class CAppProfile;
class TAirMapDropDown;
class TAspectRotation;
class TGradientListView;
class TItemListWidget;
class TkPGlyphButton;
class TkPGlyphLabel;
class TNumEdit;
class TLabelEdit;
class TPaintParam;
class TPenMethodListView;
class TPressureGamma;
class TSubPaintDropDown;
class TToneListView;
class TToolForm;

class TToolOptionsPanel final : public QWidget, private IToolOptionsHost, private ILabelDragHost {
  Q_OBJECT

 public:
  static constexpr int kWidth = 200, kHeight = 216;

  // The brush list shows the tool window's brush set and legacy pens; the
  // gradation list its gradation set.
  TToolOptionsPanel(TToolForm& tools, CAppProfile& profile, QWidget* parent = nullptr);
  ~TToolOptionsPanel() override;

  TToolOptionsModel& Model() { return model_; }
  TPenMethodListView& BrushList() { return *brushList_; }
  TGradientListView& GradList() { return *gradList_; }
  TGradientListView& GradationList() { return *gradList_; }
  // The tone picker: the tool window's tone set, its current tone shown
  // compact; shown with the brush and gradation tools.
  TToneListView& ToneList() { return *toneList_; }
  QWidget* TonePicker() const;

  // The control of the layout's entry (the edit of a group).
  QWidget* Control(TOptionControl control) const;
  TkPGlyphButton& Toggle(TOptionControl control) const;
  TLabelEdit& NameEdit() const { return *nameEdit_; }
  QCheckBox& SeedUseAllBox() const { return *seedUseAll_; }
  TAspectRotation& AspectControl() const { return *aspect_; }
  TkPGlyphLabel& OpacityLabel() const { return *glyphs_[0]; }
  // The replayed paint kind's glyph (playback only).
  TkPGlyphButton& KindButton() const { return *kindButton_; }
  // The popup of nibs while it is open.
  TPopupBaseForm* NibPopup() const { return nibPopup_; }
  void OpenNibPopup();

  // ---- the playback display ----
  // On: the editing-only controls go, the edits turn read only and the
  // replayed values are shown; off: the layout of the current tool again.
  void SetPlaybackDisplay(bool on);
  // The replayed parameters (they changed): layout and values.
  void ShowPlaybackParams(const TPaintParam& replayed);

  // ---- the option set (the brush list or the gradation list) ----
  // The selected tool's set; none for a tool without one.
  TOptionSetTarget OptionSet() const;
  // The option popup (PopOption), its entries as they were last shown.
  TOptionListMenu& PopOption();
  // The new and delete buttons (alt: the Alt key held).
  void BtnToolNewClick();
  void BtnToolDelClick(bool alt);
  // The lists' double click opens the editor (stored in the settings).
  void SetDoubleClickEdits(bool on);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // IToolOptionsHost.
  int32_t CurrentTool() const override;
  bool ToolSelectionRunning() const override;
  bool KeyboardMoveRunning() const override;
  void OptionsLaidOut(const TToolOptionsLayout& layout) override;
  void OptionValuesShown() override;
  void ApplyToolParams() override;
  void ParamsToStroke() override;

  void BuildControls();
  TNumEdit* AddEdit(TNumMngr& model, const char* format, int x, int y, int w = 37);
  TkPGlyphLabel* AddLabel(TkPGlyphType glyph, TLabelTarget target, TNumMngr& model, int x, int y);
  TkPGlyphButton* AddToggle(TkPGlyphType glyph, TextId hint, int x, int y);
  void ApplyLayout(const TToolOptionsLayout& layout, bool playback);
  void SetReadOnly(bool readOnly);
  void DrawNibPreview();
  bool StoreCurrentAsNewItem();

  TToolForm& tools_;
  CAppProfile& profile_;
  std::unique_ptr<TPenMethodListView> brushList_;
  std::unique_ptr<TGradientListView> gradList_;
  std::unique_ptr<TToneListView> toneList_;
  TToolOptionsModel model_;
  std::vector<std::unique_ptr<TLabelDrag>> labelDrags_;
  TLabelDrag* radiusDrag_ = nullptr;

  // The controls of each layout entry: the main one and its companions.
  std::array<std::vector<QWidget*>, kOptionControlCount> controls_{};
  std::array<TkPGlyphLabel*, 8> glyphs_{};
  std::vector<TNumEdit*> edits_;
  TItemListWidget* brushListWidget_ = nullptr;
  TItemListWidget* gradListWidget_ = nullptr;
  TItemListWidget* toneListWidget_ = nullptr;
  TAspectRotation* aspect_ = nullptr;
  TPressureGamma* gamma_ = nullptr;
  TSubPaintDropDown* shape_ = nullptr;
  TAirMapDropDown* airMap_ = nullptr;
  TLabelEdit* nameEdit_ = nullptr;
  QCheckBox* seedUseAll_ = nullptr;
  QLabel* radiusUnit_ = nullptr;
  QWidget* gradPreview_ = nullptr;
  std::array<TkPGlyphButton*, 3> gradTypes_{};
  TkPGlyphButton* toggles_[6] = {};
  TkPGlyphButton* kindButton_ = nullptr;
  QPointer<TPopupBaseForm> nibPopup_;
  bool playback_ = false;
  bool showing_ = false;
  std::unique_ptr<TOptionListMenu> popOption_;
};

}  // namespace kp
