// Fuzz target of the clipboard's readers: one block read as a packed
// bitmap, a layer attribute payload and a clip box, as a paste reads the
// blocks another program may have put there.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/layer_attr.h"
#include "files/clipboard.h"
#include "fuzz/fuzz_targets.h"
#include "raster/dib.h"

namespace kp::fuzz {

int FuzzClipboard(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the block is seen.
  const std::vector<uint8_t> block(data, data + size);
  const uint8_t* p = block.empty() ? nullptr : block.data();
  const int64_t n = static_cast<int64_t>(block.size());
  std::unique_ptr<kp::TMTC> image = kp::DibToImage(p, n);
  int32_t w, h, bits;
  kp::DibSize(p, n, w, h, bits);
  kp::SLayerAttr attributes;
  std::string name;
  kp::ReadLayerAttrPayload(p, n, attributes, name);
  kp::TRectXYWH box;
  kp::ReadClipBoxPayload(p, n, box);
  return 0;
}

}  // namespace kp::fuzz
