#include "app/document_scan.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QMdiSubWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/document_load.h"
#include "app/document_open.h"
#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tablet_input.h"
#include "dialogs/scan_dialogs.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "raster/work_progress.h"

namespace kp {

namespace {

// An import that ends with the warning: the reason's text.
struct ScanFailure {
  std::string detail;
};

[[noreturn]] void FailWith(TextId id) { throw ScanFailure{Text(id)}; }
[[noreturn]] void FailWithStatus(SANE_Status status) {
  throw ScanFailure{FormatText(TextId::ScanErrorDevice, {std::string(sane_strstatus(status))})};
}

[[noreturn]] void FailWithAssembly(TScanError error) {
  switch (error) {
    case TScanError::TooLarge:
      FailWith(TextId::ScanErrorTooLarge);
    case TScanError::EndedEarly:
      FailWith(TextId::ScanErrorEndedEarly);
    case TScanError::NoMemory:
      FailWith(TextId::ScanErrorMemory);
    default:
      FailWith(TextId::ScanErrorParameters);
  }
}

// The library from sane_init to sane_exit.
class SaneSession {
 public:
  SaneSession() {
    SANE_Int version = 0;
    status_ = sane_init(&version, nullptr);
  }
  ~SaneSession() {
    if (status_ == SANE_STATUS_GOOD) sane_exit();
  }
  SaneSession(const SaneSession&) = delete;
  SaneSession& operator=(const SaneSession&) = delete;
  SANE_Status Status() const { return status_; }

  std::vector<TScanDeviceInfo> Devices() {
    std::vector<TScanDeviceInfo> devices;
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_TRUE);
    if (status != SANE_STATUS_GOOD) FailWithStatus(status);
    for (size_t i = 0; list && list[i] && i < 1000; ++i) {
      const SANE_Device& d = *list[i];
      if (!d.name) continue;
      devices.push_back({d.name, d.vendor ? d.vendor : "", d.model ? d.model : "", d.type ? d.type : ""});
    }
    return devices;
  }

 private:
  SANE_Status status_;
};

// An open device, cancelled and closed on every path.
class SaneDevice {
 public:
  explicit SaneDevice(const std::string& name) {
    const SANE_Status status = sane_open(name.c_str(), &handle_);
    if (status != SANE_STATUS_GOOD) {
      handle_ = nullptr;
      FailWithStatus(status);
    }
  }
  ~SaneDevice() {
    if (started_) sane_cancel(handle_);
    sane_close(handle_);
  }
  SaneDevice(const SaneDevice&) = delete;
  SaneDevice& operator=(const SaneDevice&) = delete;

  void ReadChoices(TScanChoices& choices) {
    modeOption_ = resolutionOption_ = -1;
    for (SANE_Int i = 1; i < 1000; ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
      if (!d) break;
      if (!d->name || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) continue;
      if (std::strcmp(d->name, SANE_NAME_SCAN_MODE) == 0 && d->type == SANE_TYPE_STRING &&
          d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->size > 0 && d->size <= 4096) {
        std::vector<char> value(static_cast<size_t>(d->size) + 1, '\0');
        if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
          continue;
        choices.modes.clear();
        choices.mode = -1;
        for (size_t k = 0; d->constraint.string_list[k] && k < 64; ++k) {
          if (value.data() == std::string(d->constraint.string_list[k])) choices.mode = static_cast<int32_t>(k);
          choices.modes.emplace_back(d->constraint.string_list[k]);
        }
        if (choices.mode < 0 && !choices.modes.empty()) choices.mode = 0;
        modeOption_ = i;
        modeSize_ = d->size;
      } else if (std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) == 0 &&
                 (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
        SANE_Word value = 0;
        if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD) continue;
        resolutionFixed_ = d->type == SANE_TYPE_FIXED;
        int32_t lo = 1, hi = 4800;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
          lo = Dpi(d->constraint.range->min);
          hi = Dpi(d->constraint.range->max);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
                   d->constraint.word_list[0] > 0) {
          lo = Dpi(d->constraint.word_list[1]);
          hi = Dpi(d->constraint.word_list[std::min<SANE_Word>(d->constraint.word_list[0], 255)]);
        }
        choices.minResolution = std::clamp(std::min(lo, hi), 1, 100000);
        choices.maxResolution = std::clamp(std::max(lo, hi), choices.minResolution, 100000);
        choices.resolution = std::clamp(Dpi(value), choices.minResolution, choices.maxResolution);
        choices.hasResolution = true;
        resolutionOption_ = i;
      }
    }
  }

  void ApplyChoices(const TScanChoices& choices) {
    if (modeOption_ >= 0 && choices.mode >= 0 && choices.mode < static_cast<int32_t>(choices.modes.size())) {
      std::vector<char> value(static_cast<size_t>(modeSize_) + 1, '\0');
      const std::string& mode = choices.modes[static_cast<size_t>(choices.mode)];
      std::memcpy(value.data(), mode.data(), std::min(mode.size(), static_cast<size_t>(modeSize_) - 1));
      SANE_Int info = 0;
      const SANE_Status status = sane_control_option(handle_, modeOption_, SANE_ACTION_SET_VALUE, value.data(), &info);
      if (status != SANE_STATUS_GOOD) FailWithStatus(status);
      // Another mode may bring other options: they are read again before
      // the next one is set.
      if (info & SANE_INFO_RELOAD_OPTIONS) {
        TScanChoices reloaded;
        ReadChoices(reloaded);
      }
    }
    if (resolutionOption_ >= 0 && choices.hasResolution) {
      SANE_Word value = resolutionFixed_ ? SANE_FIX(choices.resolution) : choices.resolution;
      const SANE_Status status =
          sane_control_option(handle_, resolutionOption_, SANE_ACTION_SET_VALUE, &value, nullptr);
      if (status != SANE_STATUS_GOOD) FailWithStatus(status);
    }
  }

  SANE_Status Start() {
    const SANE_Status status = sane_start(handle_);
    started_ = started_ || status == SANE_STATUS_GOOD;
    return status;
  }
  TScanParameters Parameters() {
    SANE_Parameters p{};
    const SANE_Status status = sane_get_parameters(handle_, &p);
    if (status != SANE_STATUS_GOOD) FailWithStatus(status);
    return {static_cast<int32_t>(p.format), p.last_frame != SANE_FALSE, p.bytes_per_line, p.pixels_per_line,
            p.lines, p.depth};
  }
  SANE_Status Read(uint8_t* buffer, SANE_Int size, SANE_Int& length) {
    length = 0;
    const SANE_Status status = sane_read(handle_, buffer, size, &length);
    // A length the buffer cannot hold is no data of ours.
    if (length < 0 || length > size) length = 0;
    return status;
  }

 private:
  int32_t Dpi(SANE_Word word) const {
    const double v = resolutionFixed_ ? SANE_UNFIX(word) : static_cast<double>(word);
    if (!std::isfinite(v)) return 1;
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), 1.0, 100000.0));
  }

  SANE_Handle handle_ = nullptr;
  bool started_ = false;
  SANE_Int modeOption_ = -1, resolutionOption_ = -1;
  SANE_Int modeSize_ = 0;
  bool resolutionFixed_ = false;
};

// Reads the picture; null when the user cancelled or nothing came.
std::unique_ptr<TMTC> AcquireImage(TMainForm& frame) {
  SaneSession session;
  if (session.Status() != SANE_STATUS_GOOD) FailWithStatus(session.Status());
  const std::vector<TScanDeviceInfo> devices = session.Devices();
  if (devices.empty()) {
    ShowInfo(Text(TextId::ScanNoDevice));
    return nullptr;
  }
  const int chosen = RunScanDeviceDialog(devices, &frame);
  if (chosen < 0) return nullptr;
  SaneDevice device(devices[static_cast<size_t>(chosen)].name);
  TScanChoices choices;
  device.ReadChoices(choices);
  if (!RunScanOptionsDialog(choices, &frame)) return nullptr;
  device.ApplyChoices(choices);

  TWorkProgress progress(100, Text(TextId::ScanProgressTitle), devices[static_cast<size_t>(chosen)].model);
  TScanAssembler scan;
  TScanError error = TScanError::None;
  std::vector<uint8_t> buffer(64 * 1024);
  int32_t shown = 0;
  while (!scan.Complete()) {
    const SANE_Status started = device.Start();
    if (started == SANE_STATUS_CANCELLED) return nullptr;
    if (started != SANE_STATUS_GOOD) FailWithStatus(started);
    const TScanParameters parameters = device.Parameters();
    if (!scan.BeginFrame(parameters, error)) FailWithAssembly(error);
    for (;;) {
      if (progress.CancelRequested()) return nullptr;
      SANE_Int length = 0;
      const SANE_Status status = device.Read(buffer.data(), static_cast<SANE_Int>(buffer.size()), length);
      if (status == SANE_STATUS_EOF) break;
      if (status == SANE_STATUS_CANCELLED) return nullptr;
      if (status != SANE_STATUS_GOOD) FailWithStatus(status);
      if (!scan.Feed(buffer.data(), static_cast<size_t>(length), error)) FailWithAssembly(error);
      if (parameters.lines > 0) {
        const int32_t percent = static_cast<int32_t>(int64_t{scan.LinesRead()} * 100 / parameters.lines);
        if (percent > shown) {
          progress.StepBy(percent - shown);
          shown = percent;
        }
      }
    }
    if (!scan.EndFrame(error)) FailWithAssembly(error);
  }
  // A Cancel that came with the last lines cancels too: the window went at
  // the click.
  if (progress.CancelRequested()) return nullptr;
  std::unique_ptr<TMTC> image = scan.TakeImage();
  if (!image) FailWith(TextId::ScanErrorMemory);
  return image;
}

// The scan keeps the tablet closed while it lives.
class TabletClosedForScan {
 public:
  explicit TabletClosedForScan(TMainForm& frame) : tablet_(TTabletInput::Of(frame)) {
    if (tablet_) tablet_->SetScanSuspended(true);
  }
  ~TabletClosedForScan() {
    if (tablet_) tablet_->SetScanSuspended(false);
  }
  TabletClosedForScan(const TabletClosedForScan&) = delete;
  TabletClosedForScan& operator=(const TabletClosedForScan&) = delete;

 private:
  TTabletInput* tablet_;
};

}  // namespace

bool AcquireFromScanner(TMainForm& frame) {
  const auto acquire = [&] {
    const std::unique_ptr<TMTC> image = AcquireImage(frame);
    if (!image) return false;
    TDrawWindow* window = NewDocumentWindow(frame);
    if (!window) return false;
    if (!OpenImageAsDocument(*window, nullptr, *image, false, false, 0)) {
      window->SetModified(false);
      if (QMdiSubWindow* sub = window->SubWindow())
        delete sub;
      else
        delete window;
      FailWith(TextId::ScanErrorDocument);
    }
    return true;
  };
  try {
    bool acquired = false;
    if (TryAllocate([&] { acquired = acquire(); })) return acquired;
    ShowWarning(FormatText(TextId::ScanFailedWarning, {Text(TextId::ScanErrorMemory)}));
  } catch (const ScanFailure& failure) {
    ShowWarning(FormatText(TextId::ScanFailedWarning, {failure.detail}));
  }
  return false;
}

bool ImportFromScanner(TMainForm& frame) {
  const TabletClosedForScan closed(frame);
  return AcquireFromScanner(frame);
}

}  // namespace kp
