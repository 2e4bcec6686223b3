// The scanner library of the program: SANE, from sane_init to sane_exit.
// Every value it hands back is outside input and is checked before use.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/scanner.h"

namespace kp {

namespace {

// Folds the library's codes into the program's four outcomes. End of data and cancellation stay
// apart from failure because they are normal ways for a read to stop; only a failure carries the
// library's text.
TScanStatus StatusOf(SANE_Status status) {
  switch (status) {
    case SANE_STATUS_GOOD: return {};
    case SANE_STATUS_EOF: return {TScanStatus::kEndOfData, {}};
    case SANE_STATUS_CANCELLED: return {TScanStatus::kCancelled, {}};
    default: {
      const char* text = sane_strstatus(status);
      return {TScanStatus::kFailed, text ? text : ""};
    }
  }
}

// An open device, cancelled and closed on every path.
class SaneDevice final : public IScanDevice {
 public:
  explicit SaneDevice(SANE_Handle handle) : handle_(handle) {}
  ~SaneDevice() override {
    if (started_) sane_cancel(handle_);
    sane_close(handle_);
  }
  SaneDevice(const SaneDevice&) = delete;
  SaneDevice& operator=(const SaneDevice&) = delete;

  // Finds the scan mode and resolution options and remembers their indices for ApplyChoices. Both
  // indices are cleared first, so an option that has vanished or cannot be read is not set later.
  // Fields of choices whose option is not found keep the caller's values.
  void ReadChoices(TScanChoices& choices) override {
    modeOption_ = resolutionOption_ = -1;
    // Option 0 holds the option count, so the search starts at 1. A null descriptor marks the end,
    // and the bound stops a backend that never returns one.
    for (SANE_Int i = 1; i < 1000; ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle_, i);
      if (!d) break;
      if (!d->name || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) continue;
      if (std::strcmp(d->name, SANE_NAME_SCAN_MODE) == 0 && d->type == SANE_TYPE_STRING &&
          d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->size > 0 && d->size <= 4096) {
        // One byte more than the option's size keeps the string terminated even if the device
        // fills the whole buffer.
        std::vector<char> value(static_cast<size_t>(d->size) + 1, '\0');
        if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
          continue;
        choices.modes.clear();
        choices.mode = -1;
        for (size_t k = 0; d->constraint.string_list[k] && k < 64; ++k) {
          if (value.data() == std::string(d->constraint.string_list[k])) choices.mode = static_cast<int32_t>(k);
          choices.modes.emplace_back(d->constraint.string_list[k]);
        }
        // A current value that is not in the list selects the first entry.
        if (choices.mode < 0 && !choices.modes.empty()) choices.mode = 0;
        modeOption_ = i;
        modeSize_ = d->size;
      } else if (std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) == 0 &&
                 (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) && d->size == sizeof(SANE_Word)) {
        SANE_Word value = 0;
        if (sane_control_option(handle_, i, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD) continue;
        // Must be set before the Dpi calls below, which read it to interpret each word.
        resolutionFixed_ = d->type == SANE_TYPE_FIXED;
        int32_t lo = 1, hi = 4800;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
          lo = Dpi(d->constraint.range->min);
          hi = Dpi(d->constraint.range->max);
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
                   d->constraint.word_list[0] > 0) {
          lo = Dpi(d->constraint.word_list[1]);
          // Element 0 of a word list is its count and the values follow. For {3, 75, 150, 600} lo
          // is 75 and hi is element 3, 600.
          hi = Dpi(d->constraint.word_list[std::min<SANE_Word>(d->constraint.word_list[0], 255)]);
        }
        // The two limits are put in order first, since a list may run downwards. With limits 75
        // and 600, a current value of 1200 becomes 600.
        choices.minResolution = std::clamp(std::min(lo, hi), 1, 100000);
        choices.maxResolution = std::clamp(std::max(lo, hi), choices.minResolution, 100000);
        choices.resolution = std::clamp(Dpi(value), choices.minResolution, choices.maxResolution);
        choices.hasResolution = true;
        resolutionOption_ = i;
      }
    }
  }

  // Sets the mode first and the resolution second, because changing the mode can change the
  // resolution option. The first failure ends the call, so the mode may already be set when the
  // resolution is refused.
  TScanStatus ApplyChoices(const TScanChoices& choices) override {
    if (modeOption_ >= 0 && choices.mode >= 0 && choices.mode < static_cast<int32_t>(choices.modes.size())) {
      std::vector<char> value(static_cast<size_t>(modeSize_) + 1, '\0');
      const std::string& mode = choices.modes[static_cast<size_t>(choices.mode)];
      // At most modeSize_ - 1 bytes are copied, so a zero always ends the string within the size
      // the option declared.
      std::memcpy(value.data(), mode.data(), std::min(mode.size(), static_cast<size_t>(modeSize_) - 1));
      SANE_Int info = 0;
      const SANE_Status status = sane_control_option(handle_, modeOption_, SANE_ACTION_SET_VALUE, value.data(), &info);
      if (status != SANE_STATUS_GOOD) return StatusOf(status);
      // Another mode may bring other options: they are read again before
      // the next one is set.
      if (info & SANE_INFO_RELOAD_OPTIONS) {
        // Only the option indices, size and number format refreshed in this object matter here;
        // the values read are dropped and the caller's choices still apply.
        TScanChoices reloaded;
        ReadChoices(reloaded);
      }
    }
    if (resolutionOption_ >= 0 && choices.hasResolution) {
      // A fixed-point option takes 16 fractional bits: 300 is sent as 300 * 65536 = 19660800,
      // while an integer option gets 300 itself.
      SANE_Word value = resolutionFixed_ ? SANE_FIX(choices.resolution) : choices.resolution;
      const SANE_Status status =
          sane_control_option(handle_, resolutionOption_, SANE_ACTION_SET_VALUE, &value, nullptr);
      if (status != SANE_STATUS_GOOD) return StatusOf(status);
    }
    return {};
  }

  TScanStatus Start() override {
    const SANE_Status status = sane_start(handle_);
    // Stays true once any start has succeeded, even if a later one fails, so the destructor still
    // cancels before it closes.
    started_ = started_ || status == SANE_STATUS_GOOD;
    return StatusOf(status);
  }
  TScanStatus Parameters(TScanParameters& parameters) override {
    SANE_Parameters p{};
    const SANE_Status status = sane_get_parameters(handle_, &p);
    if (status != SANE_STATUS_GOOD) return StatusOf(status);
    parameters = {static_cast<int32_t>(p.format), p.last_frame != SANE_FALSE, p.bytes_per_line, p.pixels_per_line,
                  p.lines, p.depth};
    return {};
  }
  TScanStatus Read(uint8_t* buffer, int32_t size, int32_t& length) override {
    SANE_Int got = 0;
    const SANE_Status status = sane_read(handle_, buffer, size, &got);
    // The length counts only with a good status; at the end of data, on cancellation or on failure
    // the caller gets 0.
    length = status == SANE_STATUS_GOOD ? got : 0;
    return StatusOf(status);
  }
  // The library lets sane_cancel come from another thread (or a signal
  // handler) while sane_read waits: that read then answers cancelled.
  void Cancel() override { sane_cancel(handle_); }

 private:
  // Converts an option word to whole dots per inch. The value is rounded and limited to 1..100000
  // before the cast, so the integer conversion cannot overflow; a fixed-point 0.4 rounds to 0 and
  // becomes 1.
  int32_t Dpi(SANE_Word word) const {
    const double v = resolutionFixed_ ? SANE_UNFIX(word) : static_cast<double>(word);
    if (!std::isfinite(v)) return 1;
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), 1.0, 100000.0));
  }

  SANE_Handle handle_ = nullptr;
  bool started_ = false;
  // -1 means that ReadChoices found no usable option; ApplyChoices then skips it.
  SANE_Int modeOption_ = -1, resolutionOption_ = -1;
  SANE_Int modeSize_ = 0;
  bool resolutionFixed_ = false;
};

// Made only after sane_init has succeeded, so the sane_exit in its destructor is always paired
// with it. Devices opened here must be destroyed first, since they still call the library when
// they close.
class SaneScanner final : public IScanner {
 public:
  ~SaneScanner() override { sane_exit(); }

  TScanStatus Devices(std::vector<TScanDeviceInfo>& devices) override {
    const SANE_Device** list = nullptr;
    // SANE_TRUE asks for local devices only. The list belongs to the library, so its strings are
    // copied out; entries are appended to whatever the vector already holds.
    const SANE_Status status = sane_get_devices(&list, SANE_TRUE);
    if (status != SANE_STATUS_GOOD) return StatusOf(status);
    for (size_t i = 0; list && list[i] && i < 1000; ++i) {
      const SANE_Device& d = *list[i];
      if (!d.name) continue;
      devices.push_back({d.name, d.vendor ? d.vendor : "", d.model ? d.model : "", d.type ? d.type : ""});
    }
    return {};
  }
  TScanStatus Open(const std::string& name, std::unique_ptr<IScanDevice>& device) override {
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.c_str(), &handle);
    if (status != SANE_STATUS_GOOD) return StatusOf(status);
    device = std::make_unique<SaneDevice>(handle);
    return {};
  }
};

// Returned by reference so that InstallScanner can exchange the function in place. It starts out
// empty, which StartScanner takes as the SANE library.
TScannerStart& InstalledStart() {
  static TScannerStart start;
  return start;
}

}  // namespace

std::unique_ptr<IScanner> StartSaneScanner(TScanStatus& failure) {
  SANE_Int version = 0;
  const SANE_Status status = sane_init(&version, nullptr);
  if (status != SANE_STATUS_GOOD) {
    failure = StatusOf(status);
    return nullptr;
  }
  return std::make_unique<SaneScanner>();
}

std::unique_ptr<IScanner> StartScanner(TScanStatus& failure) {
  const TScannerStart& start = InstalledStart();
  return start ? start(failure) : StartSaneScanner(failure);
}

TScannerStart InstallScanner(TScannerStart start) { return std::exchange(InstalledStart(), std::move(start)); }

}  // namespace kp
