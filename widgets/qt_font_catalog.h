// The installed font families as Qt sees them: the catalog the interface
// font chooser (kit/font_catalog.h) uses in the program. Qt draws the
// controls' text, so the families it can pick are the ones that count.
#pragma once

#include <vector>

#include "kit/font_catalog.h"

namespace kp {

class QtFontCatalog final : public IFontCatalog {
 public:
  // Read from QFontDatabase on first use and kept: the program installs no
  // fonts while it runs. A family Qt lists with its foundry ("Name [Foundry]")
  // is listed by its name.
  const std::vector<TFontFamily>& Families() override;

 private:
  bool read_ = false;
  std::vector<TFontFamily> families_;
};

}  // namespace kp
