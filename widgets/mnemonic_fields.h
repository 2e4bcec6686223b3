// A label's mnemonic (Alt with its underlined letter) takes the keys to the
// label's field with the field's text selected, so that what is typed next
// replaces the value: also when the field has the keys already, where the
// toolkit leaves the text as it was (it selects only as the keys come in).
// Installed once for the whole program, every dialog in either language.
#pragma once

#include <QObject>

namespace kp {

class TMnemonicFieldSelection final : public QObject {
 public:
  // Watches the application's events while it lives.
  TMnemonicFieldSelection();
  ~TMnemonicFieldSelection() override;
  TMnemonicFieldSelection(const TMnemonicFieldSelection&) = delete;
  TMnemonicFieldSelection& operator=(const TMnemonicFieldSelection&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kp
