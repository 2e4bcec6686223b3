// The first step of both executables: the process language (raster/language.h)
// and, once the Qt application exists, Qt's own texts in that language (the
// standard buttons of message boxes, the file dialog's labels) from Qt's
// catalogue qtbase_ja or qtbase_zh_CN. Without the catalogue Qt keeps its
// English texts.
#pragma once

#include "raster/language.h"

namespace kp {

// Kestrelpad's main passes Japanese, KestrelpadCn's Chinese. Sets the language
// and installs Qt's catalogue for it (replacing one an earlier call
// installed); true when the catalogue was found and installed.
bool StartProcessLanguage(TLanguage language);

}  // namespace kp
