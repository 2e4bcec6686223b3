// Recording of the document operations that the document model writes
// itself: the new canvas, the start of recording and the background colour.
#include "events/event_mngr.h"

namespace kp {

bool CEventMngr::RecordBackgroundColor(uint32_t colour) {
  if (!IsRecording()) return false;
  uint8_t block[evp::image_background::kBlock] = {};
  PutLE32(block + evp::image_background::kColour, colour);
  return RecordPacketCode(evcat::kImage, 1, block, sizeof block);
}

bool CEventMngr::RecordNewCanvas(int32_t canvasWidth, int32_t canvasHeight, int32_t layerWidth,
                                 int32_t layerHeight, int32_t resolution, bool noBackground,
                                 bool transparent) {
  if (!IsRecording()) return true;
  namespace nc = evp::new_canvas;
  uint8_t block[nc::kBlock] = {};
  PutLEInt(block + nc::kCanvasWidth, canvasWidth);
  PutLEInt(block + nc::kCanvasHeight, canvasHeight);
  PutLEInt(block + nc::kLayerWidth, layerWidth);
  PutLEInt(block + nc::kLayerHeight, layerHeight);
  PutLEInt(block + nc::kResolution, resolution);
  block[nc::kHasBackground] = noBackground ? 0 : 0xFF;
  block[nc::kOpaqueLayer] = transparent ? 0 : 0xFF;
  return RecordPacketCode(evcat::kImage, 8, block, sizeof block);
}

bool CEventMngr::WriteRecordingStart() {
  if (!IsRecording()) return true;
  return RecordPacketCode(evcat::kImage, 254, nullptr, 0);
}

bool CEventMngr::RollBackTo(uint32_t position) {
  if (position < committedEnd_ || position > writePos_) return false;
  if (position == writePos_) return true;
  ClearValidBits(position, writePos_ - position);  // the bytes go even when this fails
  RewindTo(position);
  return true;
}

}  // namespace kp
