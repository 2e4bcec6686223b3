// The scanner library as the scan import uses it: one session from its
// start to its end, the devices it lists and the device opened. The
// program's is the SANE library's (sane_scanner.cpp); a test installs its
// own in its place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/scan_import.h"

namespace kp {

// A session of the library, begun when made and ended when destroyed
// (after every device it opened is closed).
class IScanner {
 public:
  virtual ~IScanner() = default;
  virtual TScanStatus Devices(std::vector<TScanDeviceInfo>& devices) = 0;
  virtual TScanStatus Open(const std::string& name, std::unique_ptr<IScanDevice>& device) = 0;
};

// Begins a session; null with the failure when the library cannot start.
using TScannerStart = std::function<std::unique_ptr<IScanner>(TScanStatus& failure)>;

// The session the import begins next; the SANE library's unless a test
// installed another.
std::unique_ptr<IScanner> StartScanner(TScanStatus& failure);
// Installs start (empty: the SANE library's) and returns the one before.
TScannerStart InstallScanner(TScannerStart start);

// The SANE library's session.
std::unique_ptr<IScanner> StartSaneScanner(TScanStatus& failure);

}  // namespace kp
