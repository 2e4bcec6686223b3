// Labels that show a value or a name and turn into an editor when clicked,
// and the up/down arrow buttons of a TNumMngr.
//
// TNumLabel shows its manager's value through a format. TLabelEdit (a name)
// and TNumLabelEdit (a value) are framed labels that place the shared
// in-place editors (widgets/num_edit.h) over themselves when clicked; a number
// edit cancelled with Escape puts back the value from before the click.
// TCustomNumUpDown steps its manager with two stacked arrows and repeats the
// step every 100 ms while held.
#pragma once

#include <QCursor>
#include <QTimer>
#include <functional>
#include <string>

#include "kit/num_buttons.h"
#include "kit/num_mngr.h"
#include "widgets/kit_control.h"
#include "widgets/num_edit.h"

namespace kp {

// The interface font of a widget as the surface's text renderer takes it.
TFont SurfaceFont(const QWidget& widget);

class TNumLabel : public KitControl, public INumControl {
  Q_OBJECT

 public:
  // Right-aligned, 36 × 16, "0".
  explicit TNumLabel(QWidget* parent = nullptr);
  ~TNumLabel() override;

  void SetAssociate(TNumMngr* manager);
  TNumMngr* Associate() const { return associate_; }
  // A plain store: the caption follows at the manager's next refresh.
  void SetFormatString(const std::string& format) { format_ = format; }
  const std::string& FormatString() const { return format_; }
  // kDtLeft, kDtRight or kDtCenter.
  void SetAlignment(uint32_t alignment);
  const std::string& Caption() const { return caption_; }
  // The format applied to the manager's value; "0" without one.
  void ShowValue();

  void NumValueChanged(TNumMngr& manager) override { ShowValue(); }
  void NumManagerDetached(TNumMngr& manager) override;

 protected:
  void Render(TMemoryGraphic& surface) override;

  TNumMngr* associate_ = nullptr;
  std::string format_ = "%1.0f";
  std::string caption_ = "0";
  uint32_t alignment_ = kDtRight;
};

class TLabelEdit : public KitControl {
  Q_OBJECT

 public:
  explicit TLabelEdit(QWidget* parent = nullptr);

  std::function<void()> OnEditEnter, OnEditExit, OnChange;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetAlignment(uint32_t alignment);
  // 0: no limit.
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t length) { maxLength_ = length; }
  // The shared text editor is open (over any label).
  static bool IsEditing();

 protected:
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  void EditDone(TCaptureEdit& editor);

  std::string caption_;
  uint32_t alignment_ = kDtLeft;
  int32_t maxLength_ = 0;
  QCursor savedCursor_;
};

class TNumLabelEdit : public TNumLabel {
  Q_OBJECT

 public:
  explicit TNumLabelEdit(QWidget* parent = nullptr);

  std::function<void()> OnEditEnter, OnEditExit;

  bool ReadOnly() const { return readOnly_; }
  // Read-only blocks the mouse: no lighting up, no editing.
  void SetReadOnly(bool readOnly);
  int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(int32_t length) { maxLength_ = length; }
  static bool IsEditing();

 protected:
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void changeEvent(QEvent* event) override;

 private:
  void EditDone(TCaptureNumEdit& editor);

  bool readOnly_ = false;
  float savedValue_ = 0;
  int32_t maxLength_ = 16;
  QCursor savedCursor_;
};

// A control that tells when the mouse comes and goes (with hot tracking).
class TGraphicControlEx : public KitControl {
  Q_OBJECT

 public:
  using KitControl::KitControl;

 protected:
  virtual void DoMouseEnter() {
    if (OnMouseEntered) OnMouseEntered();
  }
  virtual void DoMouseLeave() {
    if (OnMouseLeft) OnMouseLeft();
  }
  void MouseEnter() override { DoMouseEnter(); }
  void MouseLeave() override { DoMouseLeave(); }

  std::function<void()> OnMouseEntered, OnMouseLeft;
};

class TCustomNumUpDown : public TGraphicControlEx {
  Q_OBJECT

 public:
  static constexpr int kRepeatInterval = 100;

  // 16 × 16.
  explicit TCustomNumUpDown(QWidget* parent = nullptr);
  ~TCustomNumUpDown() override;

  void SetManager(TNumMngr* manager) { model_.SetManager(manager); }
  TNumUpDownModel& Model() { return model_; }
  const QTimer& RepeatTimer() const { return timer_; }

 protected:
  void Render(TMemoryGraphic& surface) override { model_.Render(surface); }
  void MouseDown(QMouseEvent* event) override;
  void MouseMove(QMouseEvent* event) override;
  void MouseUp(QMouseEvent* event) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  TNumUpDownModel model_;
  QTimer timer_;
};

}  // namespace kp
