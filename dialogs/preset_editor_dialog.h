// The preset editors on the screen: the base form every editor of a preset set shares
// (TFormPresetEditor: the set's list with its preview below, the path label and the menu button
// above it, the apply and close buttons PresetEditorApply and PresetEditorClose) and the brush and
// nib editor (TFormBrushEditor) with its two pages, each a thin view over its model in
// model/preset_editor.h; and the editors' launchers.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "widgets/base_form.h"
#include "model/preset_editor.h"
#include "model/preset_services.h"
#include "widgets/item_list_widget.h"
#include "widgets/tab_controls.h"

class QWidget;

namespace kp {

class TPresetPreviewWidget;

class TFormPresetEditor : public TDialogBaseForm {
  Q_OBJECT

 public:
  // Client 608 × 448: the list's and the preview's boxes on the left, the
  // path label and the menu button above them, Apply (disabled, ends
  // nothing) and Close (ends the dialog with mrOk, also on Esc); the close
  // box ends it with mrCancel.
  explicit TFormPresetEditor(QWidget* owner = nullptr);
  ~TFormPresetEditor() override;

  // RestoreListMode, the modal run, StoreListMode; the modal result.
  int ShowModal();

  TPathLabel* LblPath;
  TDropDownMenu* Menu;
  // The boxes the list and the preview are placed in.
  QRect BoxListView() const { return {16, 30, 210, 291}; }
  QRect BoxPreview() const { return {16, 328, 210, 84}; }
  TItemListWidget* ListWidget() const { return list_; }

  // The controls shown again from the model.
  virtual void RefreshControls();

 protected:
  void ButtonOKClick() override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Apply and Close keep their places at the bottom right.
  void resizeEvent(QResizeEvent* event) override;
  // The model the form shows (the kind makes it after its pages).
  void BindModel(TPresetEditorModel& model);
  // Shows the list (null drops the widget).
  void ShowList(TkPListView* view);

 private:
  TPresetEditorModel* model_ = nullptr;
  QPointer<TItemListWidget> list_;
};

// The two pages as the brush editor embeds them: the widget and what the
// model talks to.
struct TBrushEditorPages {
  QWidget* MethodWidget = nullptr;
  IPenMethodPage* Method = nullptr;
  QWidget* NibWidget = nullptr;
  IBrushEditorPage* Nib = nullptr;
};
// Makes the pages as children of the form (the context gives the nib
// page the active document).
using TBrushEditorPageMaker = std::function<TBrushEditorPages(QWidget* form, const TBrushEditorContext&)>;

class TFormBrushEditor final : public TFormPresetEditor {
  Q_OBJECT

 public:
  TFormBrushEditor(const TBrushEditorContext& context, const TBrushEditorPageMaker& pages,
                   QWidget* owner = nullptr);
  ~TFormBrushEditor() override;

  TBrushEditorModel& Model() const { return *model_; }
  TGraphicTabControl* Tabs() const { return tabs_; }
  QWidget* MethodFrame() const { return pages_.MethodWidget; }
  QWidget* NibFrame() const { return pages_.NibWidget; }
  TPresetPreviewWidget* PreviewWidget() const { return preview_; }
  void SetMode(uint8_t mode);

  void RefreshControls() override;

 private:
  std::unique_ptr<TBrushEditorModel> model_;
  TBrushEditorPages pages_;
  TPresetPreviewWidget* preview_ = nullptr;
  QPointer<TGraphicTabControl> tabs_;
};

// The pages the editor shows; until set (and after a reset) the program's
// own frames.
void SetBrushEditorPageMaker(TBrushEditorPageMaker maker);
const TBrushEditorPageMaker& BrushEditorPageMaker();

// The launchers: each runs the editor modally on the sets of the context and answers true when it
// was left with the close button PresetEditorClose (mrOk), false for the close box. The Add
// variants first copy the list's current item to the end of its set (and select it).
bool ShowBrushEditor(const TBrushEditorContext& context);
bool ShowNibEditor(const TBrushEditorContext& context);
bool AddPenMethodAndEdit(TPenMethodListView& list, const TBrushEditorContext& context);
bool AddPenNibAndEdit(TPenNibListView& list, const TBrushEditorContext& context);

// The preset editors as the preset lists call them (preset_services.h): the
// brush and nib editors on the context the supplier gives at each call.
class TBrushEditorLaunchers : public IPresetEditors {
 public:
  explicit TBrushEditorLaunchers(std::function<TBrushEditorContext()> context)
      : context_(std::move(context)) {}
  bool RunBrushEditor() override { return context_ && ShowBrushEditor(context_()); }
  bool RunNibEditor() override { return context_ && ShowNibEditor(context_()); }

 private:
  std::function<TBrushEditorContext()> context_;
};

}  // namespace kp
