// The preset file editor on the screen (TFormPresetFile): the page list on
// the left, for each side of the page a path label with its menu button, the
// set's item list and a preview, and one button, PresetFileClose, which also
// answers Esc. A thin view over TPresetFileModel (model/preset_file_editor.h):
// items are dragged between the two lists with the kit's drag and drop, the
// wheel goes to the list under the pointer.
#pragma once

#include <QPointer>
#include <memory>

#include "widgets/base_form.h"
#include "model/preset_file_editor.h"

class QListWidget;

namespace kp {

class TDropDownMenu;
class TItemListWidget;
class TPathLabel;
class TPresetPreviewWidget;

class TFormPresetFile final : public TDialogBaseForm {
  Q_OBJECT

 public:
  // Client 576 × 448. maker: how the model makes its lists (empty: the
  // pages' own classes).
  explicit TFormPresetFile(QWidget* owner = nullptr, TPresetFileModel::TListMaker maker = {});
  ~TFormPresetFile() override;

  TPresetFileModel& Model() const { return *model_; }
  QListWidget* LstPage;
  TPathLabel* LblPath[2];
  TDropDownMenu* MenuButton[2];
  TItemListWidget* ListWidget(int32_t side) const;
  TPresetPreviewWidget* PreviewWidget(int32_t side) const;

  // The page list's click: the model's page switch; a refused switch puts
  // the row back.
  void LstPageClick();
  // The labels, previews and lists shown again from the model.
  void RefreshControls();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  // Closing with a changed set that was not saved asks first; No keeps the
  // editor open.
  void done(int result) override;

 private:
  void DropListWidgets();
  void MakeListWidgets();

  std::unique_ptr<TPresetFileModel> model_;
  QPointer<TItemListWidget> lists_[2];
  QPointer<TPresetPreviewWidget> previews_[2];
};

// Runs the editor modally (through the program's modal runner) and frees
// it; true when it could be made.
bool ShowPresetFileEditor(QWidget* owner = nullptr);

}  // namespace kp
