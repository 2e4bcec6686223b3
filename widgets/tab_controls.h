// Three small own controls: the tab strip (TGraphicTabControl), the label
// that shows a shortened file path (TPathLabel) and the small round button
// that opens a menu under itself (TDropDownMenu). Their models are in
// kit/tab_strip.h.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "kit/tab_strip.h"
#include "widgets/kit_control.h"

namespace kp {

class TGraphicTabControl final : public KitControl {
  Q_OBJECT

 public:
  explicit TGraphicTabControl(QWidget* parent = nullptr);

  // The new tab's index, or −1 when it cannot be added.
  int AddTab(const QString& caption);
  int ActiveIndex() const { return model_.ActiveIndex(); }
  void SetActiveIndex(int index);
  const TGraphicTabStripModel& Model() const { return model_; }

  std::function<void()> OnChange;

 protected:
  const TMemoryGraphic* Picture() override { return &model_.Display(); }
  void MouseDown(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TGraphicTabStripModel model_;
};

class TPathLabel final : public QWidget {
  Q_OBJECT

 public:
  explicit TPathLabel(QWidget* parent = nullptr);

  const QString& Path() const { return path_; }
  void SetPath(const QString& path);
  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  // The path with "*" while modified.
  const QString& Caption() const { return caption_; }
  // What is drawn at the present width.
  QString ShownText() const;
  void SetAlignment(Qt::Alignment alignment);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString path_, caption_;
  bool modified_ = false;
  Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

class TDropDownMenu final : public KitControl {
  Q_OBJECT

 public:
  explicit TDropDownMenu(QWidget* parent = nullptr);

  void SetPopupMenu(TPopupMenuModel* menu) { menu_ = menu; }
  TPopupMenuModel* PopupMenu() const { return menu_; }
  TGlyphState GlyphState() const { return model_.GlyphState(); }
  bool Down() const { return model_.Down(); }
  // Runs on a press before the menu opens (its owner updates the entries).
  std::function<void()> OnPress;

 protected:
  void Render(TMemoryGraphic& surface) override;
  void MouseDown(QMouseEvent* event) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void changeEvent(QEvent* event) override;

 private:
  TDropDownMenuModel model_;
  TPopupMenuModel* menu_ = nullptr;
};

}  // namespace kp
