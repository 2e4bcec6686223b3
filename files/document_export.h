// A document's composite as a picture file: BMP (24 bits), PNG (24 bits)
// and JPEG. The composite is built without the grid and, for a transparent
// document, over white; the document's background, its display and the
// grid come back afterwards on every path. Each writer replaces the file
// only once the new one is whole.
#pragma once

#include <cstdint>
#include <string>

#include "files/image_library.h"

namespace kp {

class TPaper;

// The export's composition for a scope: over white without the grid while
// it lives (exporting true), the document as it was once it goes.
class ScopedExportComposite {
 public:
  ScopedExportComposite(TPaper& paper, bool exporting);
  ~ScopedExportComposite();
  ScopedExportComposite(const ScopedExportComposite&) = delete;
  ScopedExportComposite& operator=(const ScopedExportComposite&) = delete;

 private:
  TPaper& paper_;
  bool exporting_;
  bool switched_ = false;
  uint32_t colour_ = 0;
};

// The composite as it stands (compose first) with the document's
// resolution; true when the file was written.
bool WriteCompositeBmp(TPaper& paper, const std::string& path);
bool WriteCompositePng(TPaper& paper, const std::string& path);
bool WriteCompositeJpeg(TPaper& paper, const std::string& path, const TJpegWriterOptions& options);

}  // namespace kp
