// Recording of the document's commands: image-wide commands and markers,
// layers, link groups, masks and selections, and images with their pixels.
// Each is one step: the document group of state packets, then the command's
// packet.
#include <bit>
#include <cstring>
#include <initializer_list>

#include "events/event_mngr.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codecs_pixels.h"
#include "events/packet_codecs_state.h"
#include "raster/dib.h"

namespace kp {
namespace {

template <class E>
bool CodeIn(E code, std::initializer_list<E> codes) {
  for (E c : codes)
    if (c == code) return true;
  return false;
}
template <class E>
bool CodeBetween(E code, E low, E high) {
  return CodeByte(low) <= CodeByte(code) && CodeByte(code) <= CodeByte(high);
}

uint16_t Word(int32_t v) { return static_cast<uint16_t>(v); }

}  // namespace

bool CEventMngr::RecordAfterAppState(uint8_t category, uint8_t code, const void* block,
                                     uint32_t blockLength, const void* payload,
                                     uint32_t payloadLength) {
  if (!IsRecording()) return false;
  const uint32_t start = writePos_;
  if (!WriteAppState() ||
      !RecordPacketCode(category, code, block, blockLength, payload, payloadLength))
    return Fail(start);
  return true;
}

// ---- image-wide commands and markers --------------------------------------------------------

bool CEventMngr::WriteRecordingStart() {
  if (!IsRecording()) return true;
  return RecordAfterAppState(evcat::kImage, CodeByte(ImageCode::kRecordingStart), nullptr, 0);
}

bool CEventMngr::RecordNewCanvas(int32_t canvasWidth, int32_t canvasHeight, int32_t layerWidth,
                                 int32_t layerHeight, int32_t resolution, bool noBackground,
                                 bool transparent) {
  if (!IsRecording()) return true;
  const uint32_t start = writePos_;
  const auto app = SAppStatusPacket::Current().Encode();
  SNewCanvasPacket canvas;
  canvas.canvasWidth = canvasWidth;
  canvas.canvasHeight = canvasHeight;
  canvas.layerWidth = layerWidth;
  canvas.layerHeight = layerHeight;
  canvas.resolution = resolution;
  canvas.hasBackground = noBackground ? 0 : 0xFF;
  canvas.opaqueLayer = transparent ? 0 : 0xFF;
  const auto block = canvas.Encode();
  if (WriteStateIfChanged(StateCode::kAppStatus, app.data(), app.size()) == 2 ||
      !RecordPacketCode(evcat::kImage, CodeByte(ImageCode::kNewCanvas), block.data(),
                        block.size()))
    return Fail(start);
  return true;
}

bool CEventMngr::RecordBackgroundColor(uint32_t colour) {
  const auto block = SImageBackgroundPacket{colour}.Encode();
  return RecordAfterAppState(evcat::kImage, CodeByte(ImageCode::kBackgroundColour), block.data(),
                             block.size());
}

bool CEventMngr::RecordCanvasSize(int32_t width, int32_t height, uint8_t anchor, uint8_t mode) {
  const auto block = SCanvasSizePacket{anchor, mode, width, height}.Encode();
  return RecordAfterAppState(evcat::kImage, CodeByte(ImageCode::kCanvasSize), block.data(),
                             block.size());
}

bool CEventMngr::RecordResolution(int32_t width, int32_t height, uint16_t mode, ImageCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SResolutionPacket>(evcat::kImage, code)) return false;
  const auto block = SResolutionPacket{mode, width, height}.Encode();
  return RecordAfterAppState(evcat::kImage, code, block.data(), block.size());
}

bool CEventMngr::RecordImageOp(ImageCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!(kind == ImageCode::kRotateClockwise || kind == ImageCode::kRotateCounterClockwise || CodeBetween(kind, ImageCode::kVisibleFlipHorizontal, ImageCode::kVisibleInvertColours) || CodeBetween(kind, ImageCode::kFlipHorizontal, ImageCode::kInvertColours))) return false;
  return RecordAfterAppState(evcat::kImage, code, nullptr, 0);
}

bool CEventMngr::RecordMergeVisible(ImageCode kind, uint16_t value1, uint16_t value2,
                                    uint16_t kindAndFlags, uint32_t value) {
  const uint8_t code = CodeByte(kind);
  if (kind != ImageCode::kMergeVisible) return false;
  SMergeVisiblePacket merge;
  merge.value1 = value1;
  merge.value2 = value2;
  merge.kind = static_cast<uint8_t>(kindAndFlags);
  merge.flags = static_cast<uint8_t>(kindAndFlags >> 8);
  merge.value = value;
  const auto block = merge.Encode();
  return RecordAfterAppState(evcat::kImage, code, block.data(), block.size());
}

bool CEventMngr::RecordVisibilityOp(int32_t layer, uint16_t value, ImageCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SVisibilityPacket>(evcat::kImage, code)) return false;
  const auto block = SVisibilityPacket{Word(layer), value}.Encode();
  return RecordAfterAppState(evcat::kImage, code, block.data(), block.size());
}

bool CEventMngr::RecordTrimImage(int32_t layer, const TRectXYWH& rect) {
  const auto block = STrimImagePacket{Word(layer), rect.x, rect.y, rect.w, rect.h}.Encode();
  return RecordAfterAppState(evcat::kImage, CodeByte(ImageCode::kTrim), block.data(),
                             block.size());
}

// ---- layers ------------------------------------------------------------------------------

namespace {

// The fields the two new-layer packets share.
template <class Packet>
void PutNewLayerFields(Packet& p, int32_t position, int32_t width, int32_t height,
                       uint8_t blendRow, uint8_t density, bool visible, bool protectAlpha) {
  p.position = Word(position);
  p.width = width;
  p.height = height;
  p.blendRow = blendRow;
  p.density = density;
  p.flags = static_cast<uint16_t>((visible ? evp::insert_layer::kVisible : 0) |
                                  (protectAlpha ? evp::insert_layer::kProtected : 0));
}

}  // namespace

bool CEventMngr::RecordInsertLayer(int32_t position, int32_t width, int32_t height,
                                   uint8_t blendRow, uint8_t density, bool visible,
                                   bool protectAlpha) {
  SInsertLayerPacket p;
  PutNewLayerFields(p, position, width, height, blendRow, density, visible, protectAlpha);
  const auto block = p.Encode();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kInsert), block.data(),
                             block.size());
}

bool CEventMngr::RecordNewLayer(int32_t position, int32_t width, int32_t height,
                                uint8_t blendRow, uint8_t density, uint32_t colour,
                                std::string_view name, bool visible, bool protectAlpha) {
  if (!IsRecording()) return false;
  const std::string nameBytes = pkio::PaddedPacketName(name);
  SNewLayerPacket p;
  PutNewLayerFields(p, position, width, height, blendRow, density, visible, protectAlpha);
  p.fillColour = colour;
  p.name = pkio::NameView(nameBytes);
  const auto block = p.Block();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kNew), block.data(), block.size(),
                             p.name.data(), static_cast<uint32_t>(p.name.size()));
}

bool CEventMngr::RecordLayerOp(int32_t layer, int32_t value, LayerCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SLayerValuePacket>(evcat::kLayer, code)) return false;
  const auto block = SLayerValuePacket{Word(layer), Word(value)}.Encode();
  if (!RecordAfterAppState(evcat::kLayer, code, block.data(), block.size())) return false;
  // The layer list changed under the current layer: name it again next time.
  if (CodeIn(kind, {LayerCode::kDelete, LayerCode::kDuplicate, LayerCode::kMoveTo, LayerCode::kBindLower})) validWord_ &= ~kLayerStateBit;
  return true;
}

bool CEventMngr::RecordLayerOpWithValues(int32_t layer, int32_t value, LayerCode kind,
                                         uint32_t value2, uint32_t value3) {
  const uint8_t code = CodeByte(kind);
  std::array<uint8_t, evp::merge_down::kBlock> block;
  if (kind == LayerCode::kMergeDown) {
    block = SMergeDownPacket{Word(layer), Word(value), value2, value3}.Encode();
  } else if (kind == LayerCode::kRotate) {
    block = SRotateLayerPacket{Word(layer), Word(value), std::bit_cast<float>(value2), value3}.Encode();
  } else if (kind == LayerCode::kScale) {
    block = SScaleLayerPacket{Word(layer), Word(value), static_cast<int32_t>(value2),
                              static_cast<int32_t>(value3)}.Encode();
  } else if (DescribedWith<SMaskedTransformPacket>(evcat::kLayer, code)) {
    block = SMaskedTransformPacket{Word(layer), Word(value), value2, value3}.Encode();
  } else {
    return false;
  }
  if (!RecordAfterAppState(evcat::kLayer, code, block.data(), block.size())) return false;
  if (kind == LayerCode::kMergeDown) validWord_ &= ~kLayerStateBit;
  return true;
}

bool CEventMngr::RecordOffsetLayer(int32_t layer, int32_t dx, int32_t dy) {
  const auto block = SOffsetLayerPacket{Word(layer), 0, 0, dx, dy}.Encode();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kOffset), block.data(), block.size());
}

bool CEventMngr::RecordOffsetLayerEx(int32_t layer, uint8_t optionFlags, uint8_t option,
                                     int32_t dx, int32_t dy) {
  const auto block = SOffsetLayerPacket{Word(layer), optionFlags, option, dx, dy}.Encode();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kOffsetEnlarging), block.data(),
                             block.size());
}

bool CEventMngr::RecordOffsetLayerAndMask(int32_t layer, int32_t mask, const TPoint& offset) {
  const auto block = SOffsetLayerAndMaskPacket{Word(layer), Word(mask), offset.x, offset.y}.Encode();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kOffsetWithMask), block.data(),
                             block.size());
}

bool CEventMngr::RecordOffsetLayerAndMaskEx(int32_t layer, int32_t mask, const TPoint& offset,
                                            uint32_t option) {
  const auto block =
      SOffsetLayerAndMaskPacket{Word(layer), Word(mask), offset.x, offset.y, option}.Encode();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kOffsetWithMaskEnlarging),
                             block.data(), block.size());
}

bool CEventMngr::RecordLayerAttributes(int32_t layer, uint8_t code, const TRecLayerState& state,
                                       const SLayerDitherPacket* dither) {
  namespace la = evp::layer_attributes;
  SLayerAttributesPacket p;
  p.layer = Word(layer);
  p.blendRow = state.blendRow;
  p.density = state.density;
  p.flags = static_cast<uint16_t>((state.visible ? la::kVisible : 0) |
                                  (state.protectAlpha ? la::kProtected : 0) |
                                  (state.dither ? la::kDither : 0));
  if (dither) {
    SLayerDitherPacket withDither = *dither;
    withDither.attributes = p;
    const auto block = withDither.Encode();
    return RecordAfterAppState(evcat::kLayer, code, block.data(), block.size());
  }
  const auto block = p.Encode();
  return RecordAfterAppState(evcat::kLayer, code, block.data(), block.size());
}

bool CEventMngr::RecordBlendMode(int32_t layer, uint8_t blendRow) {
  TRecLayerState state;
  if (!IsRecording() || !Src().LayerState(layer, state)) return false;
  state.blendRow = blendRow;
  return RecordLayerAttributes(layer, CodeByte(LayerCode::kBlendMode), state, nullptr);
}

bool CEventMngr::RecordDensity(int32_t layer, uint8_t density) {
  TRecLayerState state;
  if (!IsRecording() || !Src().LayerState(layer, state)) return false;
  state.density = density;
  return RecordLayerAttributes(layer, CodeByte(LayerCode::kDensity), state, nullptr);
}

bool CEventMngr::RecordLayerVisible(int32_t layer, bool visible) {
  TRecLayerState state;
  if (!IsRecording() || !Src().LayerState(layer, state)) return false;
  state.visible = visible;
  return RecordLayerAttributes(layer, CodeByte(LayerCode::kVisible), state, nullptr);
}

bool CEventMngr::RecordProtectAlpha(int32_t layer, bool protectAlpha) {
  TRecLayerState state;
  if (!IsRecording() || !Src().LayerState(layer, state)) return false;
  state.protectAlpha = protectAlpha;
  return RecordLayerAttributes(layer, CodeByte(LayerCode::kProtectAlpha), state, nullptr);
}

bool CEventMngr::RecordDither(int32_t layer, bool dither, uint32_t seed, uint8_t level) {
  TRecLayerState state;
  if (!IsRecording() || !Src().LayerState(layer, state)) return false;
  state.dither = dither;
  SLayerDitherPacket p;
  p.level = level;
  p.seed = seed;
  return RecordLayerAttributes(layer, CodeByte(LayerCode::kDither), state, &p);
}

bool CEventMngr::RecordRenameLayer(int32_t layer, std::string_view name) {
  if (!IsRecording()) return false;
  const std::string nameBytes = pkio::PaddedPacketName(name);
  SRenameLayerPacket p;
  p.layer = Word(layer);
  p.name = pkio::NameView(nameBytes);
  const auto block = p.Block();
  return RecordAfterAppState(evcat::kLayer, CodeByte(LayerCode::kRename), block.data(),
                             block.size(), p.name.data(), static_cast<uint32_t>(p.name.size()));
}

// ---- link groups ---------------------------------------------------------------------------

bool CEventMngr::RecordLinkChange(int32_t layer, bool link, const uint8_t* levelsBefore,
                                  const uint8_t* levelsAfter, int32_t count) {
  // The count is a word of the block; both arrays are the payload.
  if (count < 0 || count > 0xFFFF || (count > 0 && (!levelsBefore || !levelsAfter)))
    return false;
  if (!IsRecording()) return false;
  std::vector<uint8_t> levels(2 * size_t(count));
  if (count) {
    std::memcpy(levels.data(), levelsBefore, size_t(count));
    std::memcpy(levels.data() + count, levelsAfter, size_t(count));
  }
  SLinkChangePacket p;
  p.layer = Word(layer);
  p.count = static_cast<uint16_t>(count);
  p.levels = levels;
  const auto block = p.Block();
  return RecordAfterAppState(evcat::kLink, CodeByte(link ? LinkCode::kLink : LinkCode::kUnlink),
                             block.data(), block.size(), levels.data(),
                             static_cast<uint32_t>(levels.size()));
}

bool CEventMngr::RecordLinkGroupOp(LinkCode kind, int32_t layer, uint16_t value1,
                                   uint32_t value2, uint32_t value3) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SLinkGroupPacket>(evcat::kLink, code)) return false;
  const auto block = SLinkGroupPacket{Word(layer), value1, value2, value3}.Encode();
  return RecordAfterAppState(evcat::kLink, code, block.data(), block.size());
}

bool CEventMngr::RecordLinkGroupOpEx(LinkCode kind, int32_t layer, uint16_t value1,
                                     const TPoint& offset, uint32_t value2, uint32_t value3) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SLinkOffsetPacket>(evcat::kLink, code)) return false;
  const auto block = SLinkOffsetPacket{Word(layer), value1, offset.x, offset.y, value2,
                                       static_cast<int32_t>(value3)}.Encode();
  return RecordAfterAppState(evcat::kLink, code, block.data(), block.size());
}

// ---- masks and selections --------------------------------------------------------------------

bool CEventMngr::RecordMaskOp(int32_t layer, int32_t mask, MaskCode kind) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SMaskShortPacket>(evcat::kMask, code)) return false;
  const auto block = SMaskShortPacket{Word(layer), Word(mask)}.Encode();
  return RecordAfterAppState(evcat::kMask, code, block.data(), block.size());
}

bool CEventMngr::RecordMaskOpWithValues(int32_t layer, int32_t mask, MaskCode kind,
                                        uint32_t value1, uint32_t value2) {
  const uint8_t code = CodeByte(kind);
  if (!DescribedWith<SMaskLongPacket>(evcat::kMask, code)) return false;
  const auto block = SMaskLongPacket{Word(layer), Word(mask), value1, value2}.Encode();
  return RecordAfterAppState(evcat::kMask, code, block.data(), block.size());
}

bool CEventMngr::RecordRenameMask(int32_t mask, std::string_view name) {
  if (!IsRecording()) return false;
  const std::string nameBytes = pkio::PaddedPacketName(name);
  SRenameMaskPacket p;
  p.mask = Word(mask);
  p.name = pkio::NameView(nameBytes);
  const auto block = p.Block();
  return RecordAfterAppState(evcat::kMask, CodeByte(MaskCode::kRename), block.data(),
                             block.size(), p.name.data(), static_cast<uint32_t>(p.name.size()));
}

bool CEventMngr::RecordSelectShape(int32_t layer, int32_t mask, MaskCode kind, uint8_t combine,
                                   const TPoint& origin, const TPoint& extent) {
  const uint8_t code = CodeByte(kind);
  if (kind != MaskCode::kSelectRectangle && kind != MaskCode::kSelectEllipsePlaced) return false;
  SSelectShapePacket p;
  p.layer = Word(layer);
  p.mask = Word(mask);
  p.combine = combine;
  p.origin = origin;
  p.extent = extent;
  const auto block = p.Encode();
  return RecordAfterAppState(evcat::kMask, code, block.data(), block.size());
}

namespace {
// The payload of an image packet: the attribute record, the padded name and
// the pixels. False when it does not fit the packet's dword fields.
bool ImagePayloadFits(const TMTC& image, bool attributes, size_t nameBytes, uint64_t& rowBytes,
                      uint64_t& pixelBytes, uint64_t& head) {
  if (!image.IsValid() || image.BytesPerPixel() != 4 || image.Width <= 0 || image.Height <= 0)
    return false;
  rowBytes = uint64_t(uint32_t(image.Width)) * 4;
  pixelBytes = rowBytes * uint32_t(image.Height);
  head = (attributes ? evp::image_data::kAttributeSize : 0) + nameBytes;
  // Every part has an even length, so the payload needs no pad.
  return pixelBytes <= UINT32_MAX && head + pixelBytes <= UINT32_MAX;
}

// An image's name as its payload: none for an empty name.
std::string ImageName(std::string_view name) {
  return name.empty() ? std::string() : pkio::PaddedPacketName(name);
}

}  // namespace

bool CEventMngr::RecordPolygonSelect(int32_t layer, int32_t mask, uint8_t combine,
                                     const TPoint* points, int32_t count) {
  if (count < 0 || count > 0xFFFF || (count > 0 && !points)) return false;
  if (!IsRecording()) return false;
  const std::vector<uint8_t> payload = PointListBytes(points, count);
  SSelectPolygonPacket p;
  p.layer = Word(layer);
  p.mask = Word(mask);
  p.combine = combine;
  p.points.bytes = payload;
  const auto block = p.Block();
  return RecordAfterAppState(evcat::kMask, CodeByte(MaskCode::kSelectPolygon), block.data(),
                             block.size(), payload.data(), static_cast<uint32_t>(payload.size()));
}

// ---- images --------------------------------------------------------------------------------------

bool CEventMngr::AppendImagePacket(uint8_t category, uint8_t code, int32_t layer,
                                   const TMTC& image, const uint8_t* attributes,
                                   std::string_view name) {
  namespace id = evp::image_data;
  const std::string nameBytes = ImageName(name);
  uint64_t rowBytes, pixelBytes, head;
  if (!ImagePayloadFits(image, attributes != nullptr, nameBytes.size(), rowBytes, pixelBytes,
                        head))
    return false;
  SImagePacket p;
  p.layer = Word(layer);
  p.width = image.Width;
  p.height = image.Height;
  p.hasAttributes = attributes ? 1 : 0;
  p.pixelBytes = static_cast<uint32_t>(pixelBytes);
  if (attributes) p.attributes = {attributes, id::kAttributeSize};
  p.name = pkio::NameView(nameBytes);
  const auto block = p.Block();
  std::vector<uint8_t> prefix;
  prefix.reserve(head);
  if (attributes) prefix.insert(prefix.end(), attributes, attributes + id::kAttributeSize);
  prefix.insert(prefix.end(), nameBytes.begin(), nameBytes.end());
  const uint32_t at = writePos_;
  if (!AppendPacketCode(category, code, block.data(), block.size(), prefix.data(),
                        static_cast<uint32_t>(prefix.size())))
    return false;
  // The rows go top row first through the raster's row table, whichever way
  // it stores them; the image itself is never touched.
  for (int32_t y = 0; y < image.Height; ++y) {
    const uint32_t n = static_cast<uint32_t>(rowBytes);
    if (WriteAcross(writePos_, image.PixelAddress(0, y), n) != n) {
      RewindTo(at);
      return false;
    }
  }
  return true;
}

bool CEventMngr::RecordImagePaste(int32_t layer, const TMTC& image, const uint8_t* attributes,
                                  std::string_view name, PixelsCode kind) {
  const uint8_t code = CodeByte(kind);
  if (code > CodeByte(PixelsCode::kOpen) || !IsRecording()) return false;
  // An image that does not fit its packet is refused before anything is
  // written.
  uint64_t rowBytes, pixelBytes, head;
  if (!ImagePayloadFits(image, attributes != nullptr, ImageName(name).size(), rowBytes,
                        pixelBytes, head))
    return false;
  const uint32_t start = writePos_;
  if (!WriteAppState() ||
      !AppendImagePacket(evcat::kPixels, code, layer, image, attributes, name) ||
      !CommitPacket())
    return Fail(start);
  return true;
}

}  // namespace kp
