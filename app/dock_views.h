// The tool window's dock views: a panel with a caption strip and a popup
// menu that sits, alone or as a tab, in a floating form of the docking
// manager (widgets/dock_float.h). The tool window owns all ten for its whole life;
// a floating form that closes only lets go of them. The arrangement itself is
// the model's (model/dock_layout.h).
#pragma once

#include <QPointer>
#include <cstdint>

#include "widgets/dock_float.h"

namespace kp {

class TkPDockView final : public TCustomDockView {
  Q_OBJECT

 public:
  // id: the view's number in the stored layout (TDockViewId).
  explicit TkPDockView(int32_t id, QWidget* parent = nullptr);

  int32_t Id() const { return id_; }
  // The panel the view shows: taken in as a child, kept filling the view
  // (within the panel's own limits). Null leaves the view empty.
  void SetContent(QWidget* content);
  QWidget* Content() const { return content_; }
  // Size limits of the view (a maximum of 0 is none).
  void SetLimits(const TDockConstraints& limits);

  // A wheel over a list of the shown view scrolls that list.
  bool TakeWheel(const TDockWheel& wheel) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int32_t id_;
  QPointer<QWidget> content_;
};

}  // namespace kp
