// The text tool's window TextId::TextWindowCaption over TTextWindowModel
// (model/text_window.h): non-modal, run by the main window's dialog
// runner (RunToolDialog) on top of the document it serves, whose canvas
// clicks reach it as whole canvas points. Enter confirms except in the
// memo and in an open drop-down list (where it chooses the entry), Esc
// cancels; OK commits the text as one recorded step and closes,
// or keeps the window open when nothing was drawn or the commit was refused.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "widgets/base_form.h"
#include "widgets/dialog_runner.h"
#include "model/text_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSpinBox;

namespace kp {

class CAppProfile;

class TextWindowForm : public TDialogBaseForm, public IToolDialogWindow {
  Q_OBJECT

 public:
  // The window for the document (paper null: none); the settings come from
  // and go back to profile. canvas is the document's window and pointOf
  // maps its points to canvas points.
  TextWindowForm(TPaper* paper, TFlowImage* flow, CAppProfile& profile, TTextWindowMemory& memory,
                 QWidget* canvas = nullptr, std::function<TPoint(QPoint)> pointOf = {}, QWidget* owner = nullptr);
  ~TextWindowForm() override;

  TTextWindowModel& Model() { return *model_; }
  QComboBox* ComboBox1() const { return faces_; }
  QComboBox* ComboBox2() const { return charsets_; }
  QSpinBox* EdtSize() const { return size_; }
  QSpinBox* EdtSpacing() const { return spacing_; }
  QSpinBox* EdtLeading() const { return leading_; }
  QCheckBox* ChkBoxItalic() const { return italic_; }
  QCheckBox* ChkBoxBold() const { return bold_; }
  QCheckBox* ChkVert() const { return vertical_; }
  QPlainTextEdit* MemoText() const { return memo_; }
  QCheckBox* ChkBoxUseFont() const { return useFont_; }
  QCheckBox* ChkBoxPreview() const { return preview_; }
  void SetAsSelection(bool on) { model_->SetAsSelection(on); }

  // IToolDialogWindow
  QWidget& DialogWidget() override { return *this; }
  void CanvasClicked(TPoint canvasPoint) override;
  QWidget* CanvasWindow() override { return canvas_; }
  TPoint CanvasPointOf(QPoint windowPoint) override;

  // The smallest client size.
  static constexpr int kMinimumWidth = 384, kMinimumHeight = 256;

 protected:
  void ButtonOKClick() override;
  void reject() override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowFaces();
  void ShowCharsets();
  void ShowFont();
  void Finish(bool restore);

  std::unique_ptr<TTextWindowModel> model_;
  CAppProfile& profile_;
  QPointer<QWidget> canvas_;
  std::function<TPoint(QPoint)> pointOf_;
  QComboBox *faces_, *charsets_;
  QSpinBox *size_, *spacing_, *leading_;
  QCheckBox *italic_, *bold_, *vertical_, *useFont_, *preview_;
  QPlainTextEdit* memo_;
  bool updating_ = false, finished_ = false, committed_ = false;
};

// Runs the window through the main window's runner; the modal result.
int RunTextWindow(TDialogRunner& runner, TextWindowForm& form);

}  // namespace kp
