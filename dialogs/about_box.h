// The about box: a frameless, top-most popup with the program's picture,
// its title, the maker's notice and the memory figures of the machine
// (model/about_box.h). It has no visible button: a click anywhere on it,
// Enter, Esc, or switching to another window closes it, always with OK. A
// click in another program deactivates it (no global mouse capture).
#pragma once

#include <memory>

#include "widgets/base_form.h"

class QLabel;

namespace kp {

class TMemoryGraphic;

class TFormAbout final : public TDialogBaseForm {
  Q_OBJECT

 public:
  explicit TFormAbout(QWidget* owner = nullptr);
  ~TFormAbout() override;

  QWidget* BoxImage;
  QLabel* LabelShadow;
  QLabel* LabelIllustrator;
  QLabel* LblVersion;
  QLabel* StaticCopyright;
  QLabel* LblPhys;
  QLabel* LblVirtual;
  QLabel* LblPageFile;
  // The picture (null when it could not be decoded).
  const TMemoryGraphic* Picture() const { return picture_.get(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::unique_ptr<TMemoryGraphic> picture_;
};

// Shows the box; true when it closed with OK (every way of closing it).
bool ShowAboutBox(QWidget* owner = nullptr);

}  // namespace kp
