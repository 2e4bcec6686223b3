#pragma once
// A plain multi-line text field that takes from the clipboard only what it
// can read as text. The window system hands out clipboard data that offers
// no format at all when no program owns the clipboard (a fresh session, or
// the program that copied has ended); such data, or none, pastes nothing.
#include <QPlainTextEdit>

namespace kp {

class TMemoEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TMemoEdit(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace kp
