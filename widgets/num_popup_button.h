// The popup value buttons. TCustomNumPopupButton is an arrow button bound to
// a TNumMngr that opens a TTrackPopupForm (widgets/trackbar.h) on the same
// manager; closing the popup with Escape puts back the value it had at
// opening. TNumLabelEditPopup adds the number beside the arrow: a click on
// the number edits it in place with the shared number editor, a click on
// the arrow opens the popup. Without a manager neither opens.
#pragma once

#include <QCursor>
#include <QPointer>
#include <functional>
#include <string>

#include "kit/num_buttons.h"
#include "kit/num_mngr.h"
#include "widgets/kit_control.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

class TCustomNumPopupButton : public KitControl, public INumControl {
  Q_OBJECT

 public:
  // 16 × 16.
  explicit TCustomNumPopupButton(QWidget* parent = nullptr);
  // Closes an open popup first (as when it closes) and unbinds.
  ~TCustomNumPopupButton() override;

  std::function<void()> OnPopupOpen, OnPopupClose;
  TPositionFilterEvent OnInFilter, OnOutFilter;

  void SetAssociate(TNumMngr* manager);
  TNumMngr* Associate() const { return associate_; }
  TGraphicTrackbarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TGraphicTrackbarOrientation orientation) { orientation_ = orientation; }
  bool CenterLine() const { return centerLine_; }
  void SetCenterLine(bool centerLine) { centerLine_ = centerLine; }
  bool ReadOnly() const { return readOnly_; }
  virtual void SetReadOnly(bool readOnly);

  uint8_t State() const { return state_; }
  // The open popup, or null.
  TTrackPopupForm* PopupForm() const { return popup_; }

  // The manager's refresh.
  virtual void Refresh() { UpdateState(); }
  virtual bool IsBusy() const { return popup_ != nullptr; }
  void UpdateState();

  void NumValueChanged(TNumMngr& manager) override { Refresh(); }
  void NumManagerDetached(TNumMngr& manager) override;

 protected:
  virtual void DrawButton(TMemoryGraphic& surface);
  virtual void PopupOpened(TTrackPopupForm& form);
  virtual void PopupClosed(TTrackPopupForm& form);

  void Render(TMemoryGraphic& surface) override { DrawButton(surface); }
  void MouseDown(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void changeEvent(QEvent* event) override;
  // Opens the popup for a press at a control point.
  void OpenPopup(QPoint at);

  TNumMngr* associate_ = nullptr;
  TTrackPopupForm* popup_ = nullptr;
  float valueAtOpening_ = 0;
  uint8_t state_ = kNumButtonInactive;
  bool hotNow_ = false;
  bool readOnly_ = false;
  TGraphicTrackbarOrientation orientation_ = gtVertical;
  bool centerLine_ = false;
};

class TNumLabelEditPopup : public TCustomNumPopupButton {
  Q_OBJECT

 public:
  // 60 × 20, "0".
  explicit TNumLabelEditPopup(QWidget* parent = nullptr);

  std::function<void()> OnEditEnter, OnEditExit;

  void SetFormatString(const std::string& format);
  const std::string& FormatString() const { return format_; }
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t length) { maxLength_ = length; }
  const std::string& ShownText() const { return text_; }
  const TLabelEditPopupLayout& Layout() const { return layout_; }

  void Refresh() override;
  bool IsBusy() const override;

 protected:
  void DrawButton(TMemoryGraphic& surface) override;
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void StartEditing();
  void EditDone(TCaptureNumEdit& editor);

  std::string text_ = "0";
  std::string format_ = "%1.0f";
  bool busy_ = false;
  TLabelEditPopupLayout layout_{};
  QCursor savedCursor_;
  int32_t maxLength_ = 16;
  float savedValue_ = 0;
};

}  // namespace kp
