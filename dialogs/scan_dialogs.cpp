/*
 * Asks for a scanner and for the mode and resolution of a scan, in two modal forms. Each runner
 * builds its form on the stack from the caller's data, runs it and reads the controls only after
 * OK. Choices travel as list indexes, so the items must keep the order of the vectors they come
 * from.
 */
#include "dialogs/scan_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "raster/texts.h"

namespace kp {

namespace {

QString ScanText(TextId id) { return QString::fromUtf8(Text(id)); }

// The device's mode name in the interface's language when it is one of the
// usual ones; the device's own name otherwise.
QString ModeCaption(const std::string& mode) {
  // The translated name is for display only; the choice goes back as an index, so the device's own
  // name is not lost.
  if (mode == "Gray") return ScanText(TextId::ScanModeGray);
  if (mode == "Color") return ScanText(TextId::ScanModeColor);
  if (mode == "Lineart") return ScanText(TextId::ScanModeLineart);
  return QString::fromStdString(mode);
}

QLabel* ScanLabel(QWidget* parent, TextId id, int x, int y, int width) {
  auto* label = new QLabel(ScanText(id), parent);
  label->setGeometry(x, y, width, 20);
  return label;
}

}  // namespace

TFormScanDevice::TFormScanDevice(const std::vector<TScanDeviceInfo>& devices, QWidget* owner)
    : TDialogBaseForm(owner) {
  setWindowTitle(ScanText(TextId::ScanDeviceCaption));
  // The buttons stand in the right-hand column.
  resize(420, 170);
  QLabel* label = ScanLabel(this, TextId::ScanDeviceLabel, 8, 8, 300);
  ListDevices = new QListWidget(this);
  ListDevices->setGeometry(8, 30, 300, 130);
  label->setBuddy(ListDevices);
  for (const TScanDeviceInfo& d : devices)
    ListDevices->addItem(QString::fromStdString(d.vendor + " " + d.model + " (" + d.name + ")"));
  // With a row selected from the start, OK gives a device at once. An empty list has no current
  // row, which the runner reports as -1.
  if (!devices.empty()) ListDevices->setCurrentRow(0);
  connect(ListDevices, &QListWidget::itemDoubleClicked, this, [this] { ButtonOK()->click(); });
}

TFormScanOptions::TFormScanOptions(const TScanChoices& choices, QWidget* owner) : TDialogBaseForm(owner) {
  setWindowTitle(ScanText(TextId::ScanOptionsCaption));
  resize(330, 80);
  QLabel* mode = ScanLabel(this, TextId::ScanModeLabel, 8, 10, 84);
  CmbMode = new QComboBox(this);
  CmbMode->setGeometry(96, 10, 120, 22);
  for (const std::string& m : choices.modes) CmbMode->addItem(ModeCaption(m));
  // A mode of -1 means there is nothing to choose: the box shows no item and is disabled.
  CmbMode->setCurrentIndex(choices.mode);
  CmbMode->setEnabled(choices.mode >= 0);
  mode->setBuddy(CmbMode);
  QLabel* resolution = ScanLabel(this, TextId::ScanResolutionLabel, 8, 40, 84);
  EdtResolution = new QSpinBox(this);
  EdtResolution->setGeometry(96, 40, 100, 22);
  EdtResolution->setSuffix(ScanText(TextId::ScanDpiSuffix));
  // The range must come before the value, as QSpinBox clamps to it: in 75 to 600 a resolution of
  // 1200 becomes 600. Limits below 1 are raised to 1.
  EdtResolution->setRange(std::max(1, choices.minResolution), std::max(1, choices.maxResolution));
  EdtResolution->setValue(choices.resolution);
  EdtResolution->setEnabled(choices.hasResolution);
  resolution->setBuddy(EdtResolution);
}

int RunScanDeviceDialog(const std::vector<TScanDeviceInfo>& devices, QWidget* owner) {
  TFormScanDevice form(devices, owner);
  if (RunModal(form) != mrOk) return -1;
  const int row = form.ListDevices->currentRow();
  return row >= 0 && row < static_cast<int>(devices.size()) ? row : -1;
}

bool RunScanOptionsDialog(TScanChoices& choices, QWidget* owner) {
  TFormScanOptions form(choices, owner);
  if (RunModal(form) != mrOk) return false;
  // A value whose control was disabled is left as the caller gave it, so a mode of -1 stays -1.
  if (choices.mode >= 0) choices.mode = form.CmbMode->currentIndex();
  if (choices.hasResolution) choices.resolution = form.EdtResolution->value();
  return true;
}

}  // namespace kp
