// What the fuzz targets share: their message sink installed once as the
// engine's prompter.
#pragma once

#include "raster/host.h"

namespace kp::fuzz {

// Installs sink behind Messages() at the first call; later calls do nothing.
inline void InstallMessagesOnce(IMessageSink& sink) {
  static const bool installed = [&sink] {
    HostServices services;
    services.messages = &sink;
    InstallHost(services);
    return true;
  }();
  (void)installed;
}

}  // namespace kp::fuzz
