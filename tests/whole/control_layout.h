// What a person sees of a window's controls: each lies wholly inside the
// window and inside the group that holds it, shows its whole text, and no
// two of them cover each other. A label's or a check box's place counts by
// the text it draws, not by its rectangle, which may reach further.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>
#include <string>
#include <vector>

namespace kp::testing {

namespace layout_detail {

inline std::string Name(const QWidget* w) {
  std::string name = w->metaObject()->className();
  QString text;
  if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  else if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  else if (auto* group = qobject_cast<const QGroupBox*>(w)) text = group->title();
  else if (auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->text();
  else if (auto* combo = qobject_cast<const QComboBox*>(w)) text = combo->currentText();
  if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
  const QRect r = w->geometry();
  return name + " (" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
         " x " + std::to_string(r.height()) + ")";
}

// A text as drawn: without its access key marks.
inline QString Shown(QString text) {
  text.replace(QLatin1String("&&"), QLatin1String("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// A control that holds others as a group does.
inline bool IsGroup(const QWidget* w) {
  if (qobject_cast<const QGroupBox*>(w) || qobject_cast<const QStackedWidget*>(w)) return true;
  const QString cls = QString::fromLatin1(w->metaObject()->className());
  return (cls == QLatin1String("QWidget") || cls == QLatin1String("QFrame")) && !w->children().isEmpty();
}

// The width its text asks for (0: nothing to measure).
inline int TextWidth(const QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText) return 0;
    return label->sizeHint().width();
  }
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
    return static_cast<const QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width();
  if (auto* button = qobject_cast<const QPushButton*>(w))
    return button->text().isEmpty() ? 0 : fm.horizontalAdvance(Shown(button->text())) + 6;
  if (auto* group = qobject_cast<const QGroupBox*>(w))
    return group->title().isEmpty() ? 0 : fm.horizontalAdvance(Shown(group->title())) + 16;
  if (auto* edit = qobject_cast<const QLineEdit*>(w))
    return edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal ? 0
                                                                          : fm.horizontalAdvance(edit->text()) + 8;
  return 0;
}

// The width a combo box's items are shown in, and the widest item.
inline void ComboWidths(const QComboBox* combo, int& field, int& widest) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
  widest = 0;
  const QFontMetrics fm = combo->fontMetrics();
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
}

// Where a control draws: a label or a check box its text's width (by its
// alignment) and its text's height, anything else its rectangle.
inline QRect Drawn(const QWidget* w) {
  const QRect r = w->geometry();
  const int need = TextWidth(w);
  const bool text = qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
                    qobject_cast<const QRadioButton*>(w);
  if (!text || need == 0) return r;
  const int width = std::min(r.width(), need);
  const int height = std::min(r.height(), w->sizeHint().height());
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
  if (auto* label = qobject_cast<const QLabel*>(w)) align = label->alignment();
  int x = r.x();
  if (align & Qt::AlignRight) x = r.right() + 1 - width;
  else if (align & Qt::AlignHCenter) x = r.x() + (r.width() - width) / 2;
  int y = r.y() + (r.height() - height) / 2;
  if (align & Qt::AlignTop) y = r.y();
  else if (align & Qt::AlignBottom) y = r.bottom() + 1 - height;
  return QRect(x, y, width, height);
}

// A check box standing over a panel's top edge, within its width.
inline bool CaptionOf(const QWidget* check, const QWidget* panel) {
  if (!qobject_cast<const QCheckBox*>(check) || !IsGroup(panel)) return false;
  const QRect c = check->geometry(), p = panel->geometry();
  return c.top() < p.top() && c.bottom() > p.top() && c.left() >= p.left() && c.right() <= p.right();
}

inline void CheckGroup(const QWidget& root, const QWidget& group, std::vector<std::string>& faults) {
  std::vector<const QWidget*> children;
  for (QObject* o : group.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisibleTo(&root)) continue;
    children.push_back(w);
  }
  const std::string where = &group == &root ? "the window" : Name(&group);
  for (const QWidget* w : children) {
    // Inside what holds it, and inside the window.
    if (!group.rect().contains(w->geometry()))
      faults.push_back(Name(w) + " reaches past " + where + " (" + std::to_string(group.width()) + " x " +
                       std::to_string(group.height()) + ")");
    // Its whole text.
    const int need = TextWidth(w);
    if (need > w->width())
      faults.push_back(Name(w) + " shows " + std::to_string(w->width()) + " of the " + std::to_string(need) +
                       " px its text needs");
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
      const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
      const int mark = w->style()->pixelMetric(check ? QStyle::PM_IndicatorHeight : QStyle::PM_ExclusiveIndicatorHeight,
                                               nullptr, w);
      const int need = std::max(mark, w->fontMetrics().height());
      if (w->height() < need)
        faults.push_back(Name(w) + " is " + std::to_string(w->height()) + " high of the " + std::to_string(need) +
                         " its mark and text need");
    }
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
      const int lineHeight = w->fontMetrics().height();  // its text's line
      if (w->height() < lineHeight)
        faults.push_back(Name(w) + " is " + std::to_string(w->height()) + " high of the " +
                         std::to_string(lineHeight) + " its text needs");
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
      int field = 0, widest = 0;
      ComboWidths(combo, field, widest);
      if (widest > field)
        faults.push_back(Name(w) + " shows its items in " + std::to_string(field) + " px, the widest needs " +
                         std::to_string(widest));
    }
  }
  // No two cover each other; a group holds a control wholly or not at all.
  for (size_t i = 0; i < children.size(); ++i)
    for (size_t j = i + 1; j < children.size(); ++j) {
      const QWidget* a = children[i];
      const QWidget* b = children[j];
      const QRect ra = Drawn(a), rb = Drawn(b);
      if (!ra.intersects(rb)) continue;
      // A text drawn over its own shadow.
      auto* la = qobject_cast<const QLabel*>(a);
      auto* lb = qobject_cast<const QLabel*>(b);
      if (la && lb && la->text() == lb->text() && (a->pos() - b->pos()).manhattanLength() <= 2) continue;
      // A list's scroll bar stands over its list's edge.
      if (qobject_cast<const QScrollBar*>(a) || qobject_cast<const QScrollBar*>(b)) continue;
      // A check box over a panel's top edge is the panel's caption.
      if (CaptionOf(a, b) || CaptionOf(b, a)) continue;
      if (qobject_cast<const QGroupBox*>(a) || qobject_cast<const QGroupBox*>(b)) {
        const QRect box = qobject_cast<const QGroupBox*>(a) ? ra : rb;
        const QRect other = box == ra ? rb : ra;
        if (box.contains(other) || other.contains(box)) continue;
      }
      faults.push_back(Name(a) + " and " + Name(b) + " cover each other");
    }
  for (const QWidget* w : children)
    if (IsGroup(w)) CheckGroup(root, *w, faults);
}

}  // namespace layout_detail

// Every fault of the window's layout, one line each; empty when each
// control shows whole.
inline std::vector<std::string> LayoutFaults(const QWidget& window) {
  std::vector<std::string> faults;
  layout_detail::CheckGroup(window, window, faults);
  return faults;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += "\n  " + line;
  return all;
}

}  // namespace kp::testing
