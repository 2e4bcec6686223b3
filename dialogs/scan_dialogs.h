// The scanner import's two small dialogs: the choice of the device and the
// scan's mode and resolution. Both run through the kit's modal runner.
#pragma once

#include <vector>

#include "widgets/base_form.h"
#include "model/scan_import.h"

class QComboBox;
class QListWidget;
class QSpinBox;

namespace kp {

class TFormScanDevice final : public TDialogBaseForm {
  Q_OBJECT

 public:
  TFormScanDevice(const std::vector<TScanDeviceInfo>& devices, QWidget* owner = nullptr);
  QListWidget* ListDevices;
};

class TFormScanOptions final : public TDialogBaseForm {
  Q_OBJECT

 public:
  TFormScanOptions(const TScanChoices& choices, QWidget* owner = nullptr);
  QComboBox* CmbMode;
  QSpinBox* EdtResolution;
};

// The chosen device's index; −1 when the dialog was cancelled or nothing
// was chosen.
int RunScanDeviceDialog(const std::vector<TScanDeviceInfo>& devices, QWidget* owner = nullptr);
// The choices as the user left them; false when cancelled.
bool RunScanOptionsDialog(TScanChoices& choices, QWidget* owner = nullptr);

}  // namespace kp
