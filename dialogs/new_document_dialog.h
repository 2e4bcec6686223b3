// The new-document dialog: a thin form over TNewDocumentModel
// (model/new_document_dialog.h). The preset list holds a separator item
// between its groups (arrow keys pass over them) and draws each preset's
// size right-aligned.
#pragma once

#include <QStyledItemDelegate>

#include "raster/app_profile.h"
#include "widgets/base_form.h"
#include "model/new_document_dialog.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace kp {

class TNumEdit;

class PresetItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  PresetItemDelegate(const TNewDocumentModel& model, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TNewDocumentModel& model_;
};

class NewDocumentForm : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit NewDocumentForm(TNewDocumentModel& model, QWidget* owner = nullptr);
  ~NewDocumentForm() override;
  QLineEdit* EdtFileName;
  QGroupBox* GrpImage;
  QComboBox *CmbType, *CmbWidth, *CmbHeight;
  TNumEdit *EdtWidth, *EdtHeight, *EdtResolution;
  QRadioButton *RadHorizontal, *RadVertical, *RadWhite, *RadTransparent;

 protected:
  void ButtonOKClick() override;

 private:
  void ShowModel();
  TNewDocumentModel& model_;
  bool showing_ = false;
};

// The clipboard's picture size (when there is one) sets the size; the
// user presets go back to profile's paper presets also on Cancel.
bool RunNewDocumentDialog(TNewDocumentValue& value, CAppProfile& profile, WindowHandle window,
                          QWidget* owner = nullptr);

}  // namespace kp
