// A printer for the print dialog's tests: A4 portrait at 600 dpi with a
// 100-pixel margin, or none at all.
#pragma once

#include "model/print_layout.h"

namespace kp::test {

class FakePrinterInfo final : public IPrinterInfo {
 public:
  TPrinterInfo info{"dev", "Fake printer", "A4", 4961, 7016, 100, 100, 4861, 6916, 600, 600, 2, 0, 1};
  bool present = true;
  int reads = 0;
  bool HasPrinter() override { return present; }
  bool ReadPrinterInfo(TPrinterInfo& out) override {
    ++reads;
    if (!present) return false;
    out = info;
    return true;
  }
};

}  // namespace kp::test
