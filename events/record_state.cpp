// The state packets of a record: the blocks built from the document, the
// recording stroke, the pen renderer, the stroke manager, the current nib and
// tone pattern and the tool window's gradation; the three groups written
// before an operation; the definitions written once per record; and the
// roll-back of a step that could not be finished.
#include <cstring>

#include "events/event_mngr.h"
#include "events/event_names.h"
#include "events/pack_codec.h"
#include "raster/dib.h"
#include "raster/graybuf.h"

namespace kp {
namespace {

uint32_t BitOf(uint8_t code) {
  uint32_t bit = 0;
  StateValidBit(code, bit);
  return bit;
}

// The 24-bit colour, low byte first, in the first three bytes of a field.
void PutColour24(uint8_t* p, uint32_t colour) {
  p[0] = static_cast<uint8_t>(colour);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour >> 16);
}

void PutWord(uint8_t* p, int32_t v) { PutLE16(p, static_cast<uint16_t>(v)); }

// The blocks of the document group.
struct AppBlocks {
  uint8_t app[evp::app_status::kBlock] = {};
  uint8_t background[evp::background_colour::kBlock] = {};
  uint8_t second[evp::second_colour::kBlock] = {};
  uint8_t line[evp::gradation_line::kBlock] = {};
  uint8_t kinds[evp::gradation_kinds::kBlock] = {};
  uint8_t layer[evp::layer_and_mask::kBlock] = {};
  uint8_t flags[evp::flags_word::kBlock] = {};
};

void BuildAppStatus(uint8_t* block) {
  std::memset(block, 0, evp::app_status::kBlock);
  PutLE16(block + evp::app_status::kMajor, evp::app_status::kMajorVersion);
  PutLE16(block + evp::app_status::kMinor, evp::app_status::kMinorVersion);
}

void BuildAppBlocks(const TRecDocumentState& d, const TRecStrokeState& s, AppBlocks& b) {
  BuildAppStatus(b.app);
  PutColour24(b.background + evp::background_colour::kColour, d.backgroundColour);
  PutColour24(b.second + evp::second_colour::kColour, s.secondColour);
  b.second[evp::second_colour::kFlags] =
      static_cast<uint8_t>((d.showBackgroundColour ? 0 : evp::second_colour::kNoBackgroundColour) |
                           (d.backgroundPattern ? evp::second_colour::kBackgroundPattern : 0));
  PutLEInt(b.line + evp::gradation_line::kStartX, d.gradStartX);
  PutLEInt(b.line + evp::gradation_line::kStartY, d.gradStartY);
  PutLEInt(b.line + evp::gradation_line::kEndX, d.gradEndX);
  PutLEInt(b.line + evp::gradation_line::kEndY, d.gradEndY);
  BuildGradAttrBlock(b.kinds, d.gradShape, d.gradColourMap, d.gradRepeatMode, d.gradRepeatCount,
                     0);
  PutWord(b.layer + evp::layer_and_mask::kLayer, d.currentLayer);
  PutWord(b.layer + evp::layer_and_mask::kMask, d.currentMask);
  namespace fw = evp::flags_word;
  PutLE16(b.flags + fw::kFlags,
          static_cast<uint16_t>((d.selectionEnabled ? fw::kSelectionUse : 0) |
                                (s.usesTone ? fw::kUsesTone : 0) |
                                (s.usesGradation ? fw::kUsesGradation : 0)));
}

// The blocks of the tool group.
struct ToolBlocks {
  uint8_t pressure[evp::pressure::kBlock] = {};
  uint8_t colour[evp::paint_colour::kBlock] = {};
  uint8_t size[evp::stroke_size::kBlock] = {};
  uint8_t dynamics[evp::dynamics::kBlock] = {};
};

void BuildToolBlocks(const TRecStrokeState& s, ToolBlocks& b) {
  namespace pr = evp::pressure;
  PutLE16(b.pressure + pr::kFlags,
          static_cast<uint16_t>((s.pressureSize ? pr::kSize : 0) |
                                (s.pressureOpacity ? pr::kOpacity : 0) |
                                (s.pressureEdge ? pr::kEdge : 0)));
  PutColour24(b.colour + evp::paint_colour::kColour, s.colour);
  b.colour[evp::paint_colour::kPenKind] = s.penKind;
  PutLEFloat(b.colour + evp::paint_colour::kOpacity, s.opacity);
  PutLEFloat(b.size + evp::stroke_size::kWidth, s.width);
  PutLEFloat(b.size + evp::stroke_size::kMinSize, s.minSize);
  namespace dy = evp::dynamics;
  PutLEFloat(b.dynamics + dy::kEffect, s.effect);
  PutLEFloat(b.dynamics + dy::kEnv, s.env);
  PutLEFloat(b.dynamics + dy::kSpeed, s.speed);
  PutLEFloat(b.dynamics + dy::kGamma, s.gamma);
  PutLEFloat(b.dynamics + dy::kSpacing, s.spacing);
  b.dynamics[dy::kFalloffKind] = s.falloffKind;
}

// The blocks of the pen group (the nib comes between (0,53) and (0,56)).
struct PenBlocks {
  uint8_t falloff[evp::falloff::kBlock] = {};
  uint8_t colours[evp::renderer_colours::kBlock] = {};
  uint8_t geometry[evp::nib_geometry::kBlock] = {};
  uint8_t option[evp::nib_option::kBlock] = {};
  uint8_t mode[evp::drawing_mode::kBlock] = {};
  uint8_t values[evp::drawing_values::kBlock] = {};
  uint8_t colourOptions[evp::colour_options::kBlock] = {};
  uint8_t smoothing[evp::smoothing::kBlock] = {};
};

void BuildPenBlocks(const TRecRendererState& r, const TRecNibState& nib,
                    const TRecStrokeState& s, const TRecSmoothingState& m, PenBlocks& b) {
  PutWord(b.falloff + evp::falloff::kCurveKind, r.curveKind);
  PutWord(b.falloff + evp::falloff::kHardness, r.hardness);
  PutWord(b.falloff + evp::falloff::kMinDensity, r.minDensity);
  PutLE32(b.colours + evp::renderer_colours::kPaint, r.paintColour);
  PutLE32(b.colours + evp::renderer_colours::kSecond, r.secondColour);
  namespace ng = evp::nib_geometry;
  PutWord(b.geometry + ng::kSize, r.size);
  PutWord(b.geometry + ng::kMinSize, r.minSize);
  PutWord(b.geometry + ng::kAspect, r.aspect);
  PutWord(b.geometry + ng::kRotation, r.rotation);
  b.geometry[ng::kNibKind] = nib.valid && nib.bitmap ? 1 : 0;
  PutLEInt(b.option + evp::nib_option::kOption, r.nibOption);
  b.mode[evp::drawing_mode::kFourthSet] = r.modes[3] != 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i) b.mode[evp::drawing_mode::kModes + i] = r.modes[i];
  PutLE32(b.values + evp::drawing_values::kValue1, r.values[0]);
  PutLE32(b.values + evp::drawing_values::kValue2, r.values[1]);
  PutLE32(b.values + evp::drawing_values::kValue3, r.values[2]);
  namespace co = evp::colour_options;
  PutLE16(b.colourOptions + co::kFlags,
          static_cast<uint16_t>((s.usesGradation ? co::kUsesGradation : 0) |
                                (s.usesTone ? co::kUsesTone : 0)));
  namespace sm = evp::smoothing;
  PutLE16(b.smoothing + sm::kFlags,
          static_cast<uint16_t>((m.pressureSize ? 1 : 0) | (m.pressureOpacity ? 2 : 0)));
  PutWord(b.smoothing + sm::kValue1, m.values[0]);
  PutWord(b.smoothing + sm::kValue2, m.values[1]);
  PutWord(b.smoothing + sm::kValue3, m.values[2]);
  PutWord(b.smoothing + sm::kValue4, m.values[3]);
  PutWord(b.smoothing + sm::kValue5, m.values[4]);
}

void BuildToneReference(const TRecTonePattern& p, uint8_t* block) {
  namespace tr = evp::tone_reference;
  std::memset(block, 0, tr::kBlock);
  const bool tone = p.kind == 1;
  PutLE32(block + tr::kId, p.id);
  block[tr::kKind] = p.kind;
  block[tr::kFlags] =
      static_cast<uint8_t>((p.inverted ? tr::kFlagInverted : 0) | (tone ? tr::kFlagTone : 0));
  PutLE32(block + tr::kToneValue, tone ? p.toneValue : 0);
  PutWord(block + tr::kScale, p.scale);
  PutLEInt(block + tr::kOriginX, p.originX);
  PutLEInt(block + tr::kOriginY, p.originY);
}

void BuildNibReference(const TRecNibState& n, uint8_t* block) {
  namespace nr = evp::nib_reference;
  std::memset(block, 0, nr::kBlock);
  PutLE32(block + nr::kId, n.id);
  PutWord(block + nr::kScale, n.scale);
  PutLEInt(block + nr::kWidth, n.pixels ? n.pixels->Width : 0);
  PutLEInt(block + nr::kHeight, n.pixels ? n.pixels->Height : 0);
}

}  // namespace

IRecordSource& CEventMngr::Src() const {
  static IRecordSource defaults;
  return source_ ? *source_ : defaults;
}

CStrokeMngr* CEventMngr::TakeStrokeManager() {
  strokeMngr_ = Src().StrokeManager();
  return strokeMngr_;
}

bool CEventMngr::Fail(uint32_t start) {
  if (writePos_ > start) RollBackTo(start);
  return false;
}

bool CEventMngr::RollBackTo(uint32_t position) {
  if (position < committedEnd_ || position > writePos_) return false;
  if (position == writePos_) return true;
  ClearValidBits(position, writePos_ - position);  // the bytes go even when this fails
  // A stroke whose begin packet goes is closed with it.
  if (InStroke() && position <= strokeBegin_) CloseStroke();
  RewindTo(position);
  return true;
}

void CEventMngr::MarkLayerStateStale(TValidSnapshot& snapshot) {
  SnapshotValidBits(snapshot);
  validWord_ &= ~kLayerStateBit;
}

int32_t CEventMngr::RecordedAppVersion() {
  if (!(validWord_ & BitOf(0))) return evp::app_status::kVersionWhenAbsent;
  const std::span<uint8_t> cache = StateCache(StateCode::kAppStatus);
  return AppVersionOf(GetLE16(cache.data() + evp::app_status::kMajor),
                      GetLE16(cache.data() + evp::app_status::kMinor));
}

// ---- the groups -------------------------------------------------------------------------

bool CEventMngr::WriteAppState() {
  if (!IsRecording()) return true;
  IRecordSource& source = Src();
  TRecDocumentState document;
  TRecStrokeState stroke;
  source.DocumentState(document);
  source.StrokeState(recordStroke_, stroke);
  AppBlocks b;
  BuildAppBlocks(document, stroke, b);
  if (WriteStateIfChanged(StateCode::kAppStatus, b.app, sizeof b.app) == 2 ||
      WriteStateIfChanged(StateCode::kBackgroundColour, b.background, sizeof b.background) == 2 ||
      WriteStateIfChanged(StateCode::kSecondColour, b.second, sizeof b.second) == 2 ||
      WriteStateIfChanged(StateCode::kGradationLine, b.line, sizeof b.line) == 2 ||
      WriteStateIfChanged(StateCode::kGradationKinds, b.kinds, sizeof b.kinds) == 2 ||
      // Every step that writes the document group names the layer and mask.
      WriteStateIfChanged(StateCode::kLayerAndMask, b.layer, sizeof b.layer, true) == 2 ||
      WriteStateIfChanged(StateCode::kFlagsWord, b.flags, sizeof b.flags) == 2)
    return false;
  return WriteTonePattern() != 2 && WriteGradation(false) != 2;
}

bool CEventMngr::WriteToolState() {
  if (!IsRecording()) return true;
  TRecStrokeState stroke;
  Src().StrokeState(recordStroke_, stroke);
  ToolBlocks b;
  BuildToolBlocks(stroke, b);
  return WriteStateIfChanged(StateCode::kPressure, b.pressure, sizeof b.pressure) != 2 &&
         WriteStateIfChanged(StateCode::kPaintColour, b.colour, sizeof b.colour) != 2 &&
         WriteStateIfChanged(StateCode::kStrokeSize, b.size, sizeof b.size) != 2 &&
         WriteStateIfChanged(StateCode::kDynamics, b.dynamics, sizeof b.dynamics) != 2;
}

bool CEventMngr::WritePenState() {
  if (!IsRecording()) return true;
  IRecordSource& source = Src();
  TRecRendererState renderer;
  TRecNibState nib;
  TRecStrokeState stroke;
  TRecSmoothingState smoothing;
  source.RendererState(penRender_, renderer);
  source.NibState(nib);
  source.StrokeState(recordStroke_, stroke);
  source.SmoothingState(strokeMngr_, smoothing);
  PenBlocks b;
  BuildPenBlocks(renderer, nib, stroke, smoothing, b);
  return WriteStateIfChanged(StateCode::kFalloff, b.falloff, sizeof b.falloff) != 2 &&
         WriteStateIfChanged(StateCode::kRendererColours, b.colours, sizeof b.colours) != 2 &&
         WriteStateIfChanged(StateCode::kNibGeometry, b.geometry, sizeof b.geometry) != 2 &&
         WriteStateIfChanged(StateCode::kNibOption, b.option, sizeof b.option) != 2 && WriteNib() != 2 &&
         WriteStateIfChanged(StateCode::kDrawingMode, b.mode, sizeof b.mode) != 2 &&
         WriteStateIfChanged(StateCode::kDrawingValues, b.values, sizeof b.values) != 2 &&
         WriteStateIfChanged(StateCode::kColourOptions, b.colourOptions, sizeof b.colourOptions) != 2 &&
         WriteStateIfChanged(StateCode::kSmoothing, b.smoothing, sizeof b.smoothing) != 2;
}

bool CEventMngr::WritePendingState() {
  if (!IsRecording()) return true;
  return WriteAppState() && WriteToolState() && WritePenState();
}

// ---- packed pixels ------------------------------------------------------------------------

bool CEventMngr::PackChannelRect(const TChannel& channel, const TRectXYWH& rect,
                                 uint32_t& packed) {
  packed = 0;
  const uint64_t bytes = uint64_t(uint32_t(rect.w)) * uint32_t(rect.h);
  // The unpacked size is a dword of the block; the packed bytes must fit the
  // record, which a 32-bit position addresses.
  if (rect.w <= 0 || rect.h <= 0 || bytes > UINT32_MAX) return false;
  TGrayBuf rows;  // rows from the top, whichever way the channel stores them
  TRectXYWH r = rect;
  if (!GrayBufCopyFromChannel(rows, channel, r) || r.w != rect.w || r.h != rect.h) return false;
  if (!packBuffer_) {
    packBuffer_ = GuardedAllocArray<uint8_t>(65536);
    packBufferSize_ = packBuffer_ ? 65536 : 0;
  }
  packed = PackToMemory(rows.Data, static_cast<uint32_t>(bytes), packBuffer_, packBufferSize_);
  if (packed == 0 || EvenLength(packed) > packBufferSize_) return false;
  packBuffer_.get()[packed] = 0;  // the pad byte of an odd length (PackToMemory keeps room)
  return true;
}

// ---- tone patterns ----------------------------------------------------------------------

int CEventMngr::WriteTonePattern() {
  if (!(validWord_ & BitOf(12))) return 2;
  if (!(GetLE16(StateCache(StateCode::kFlagsWord).data()) & evp::flags_word::kUsesTone)) return 0;
  TRecTonePattern pattern;
  if (!Src().TonePattern(toneSet_, pattern)) return 0;
  uint32_t position;
  if (knownPatterns_.Lookup(pattern.id, position)) {
    uint8_t block[evp::tone_reference::kBlock];
    BuildToneReference(pattern, block);
    return WriteStateIfChanged(StateCode::kToneReference, block, sizeof block);
  }
  return WriteTonePatternDefinition(pattern);
}

int CEventMngr::WriteTonePatternDefinition(const TRecTonePattern& pattern) {
  if (!IsRecording()) return 0;
  namespace td = evp::tone_definition;
  const uint32_t bit = BitOf(36);
  uint8_t block[td::kBlock] = {};
  const bool bitmap = pattern.kind == 0;
  int32_t width = pattern.width, height = pattern.height;
  uint32_t packed = 0;
  if (bitmap) {
    // A bitmap pattern carries its pixels, rows from the top.
    const TChannel* pixels = pattern.pixels;
    if (!CDibCore::IsReady(pixels)) return 2;
    width = pixels->Width;
    height = pixels->Height;
    if (!PackChannelRect(*pixels, {0, 0, width, height}, packed)) return 2;
    PutLE32(block + td::kPixelBytes, uint32_t(width) * uint32_t(height));
    PutLE32(block + td::kPackedLength, packed);
    PutLE32(block + td::kPayloadLength, static_cast<uint32_t>(EvenLength(packed)));
  } else {
    for (size_t i = 0; i < pattern.toneAttributes.size(); ++i)
      PutLE32(block + td::kToneAttributes + 4 * i, pattern.toneAttributes[i]);
  }
  PutLE32(block + td::kId, pattern.id);
  PutLE16(block + td::kBitsPerPixel, 8);
  PutLE16(block + td::kKind, bitmap ? td::kKindBitmap : td::kKindTone);
  PutLE16(block + td::kOne, 1);
  PutLE32(block + td::kFlags, (pattern.toneAttribute ? td::kFlagToneAttribute : 0) |
                                  (pattern.inverted ? td::kFlagInverted : 0) |
                                  (bitmap ? td::kFlagBitmap : 0));
  PutLE32(block + td::kScale, static_cast<uint32_t>(pattern.scale));
  PutLEInt(block + td::kOriginX, pattern.originX);
  PutLEInt(block + td::kOriginY, pattern.originY);
  PutLEInt(block + td::kWidth, width);
  PutLEInt(block + td::kHeight, height);
  const std::string name = PacketNameBytes(pattern.name, td::kNameMax);
  PutLE16(block + td::kNameLength, static_cast<uint16_t>(name.size()));
  std::memcpy(block + td::kName, name.data(), name.size());

  const uint32_t at = writePos_;
  const uint32_t payload = bitmap ? static_cast<uint32_t>(EvenLength(packed)) : 0;
  // Only a definition that is in the record is remembered: a failed one is
  // written again by the next operation that needs it.
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kToneDefinition), block, sizeof block,
                        payload ? packBuffer_.get() : nullptr, payload)) {
    validWord_ &= ~bit;
    return 2;
  }
  if (!knownPatterns_.SetAt(pattern.id, at)) {
    RewindTo(at);
    validWord_ &= ~bit;
    return 2;
  }
  uint8_t reference[evp::tone_reference::kBlock];
  BuildToneReference(pattern, reference);
  std::memcpy(StateCache(StateCode::kToneReference).data(), reference, sizeof reference);
  validWord_ |= bit;
  return 1;
}

// ---- gradation stops ----------------------------------------------------------------------

int CEventMngr::WriteGradation(bool force) {
  if (!force) {
    if (!(validWord_ & BitOf(12))) return 2;
    if (!(GetLE16(StateCache(StateCode::kFlagsWord).data()) & evp::flags_word::kUsesGradation)) return 0;
  }
  TRecGradation gradation;
  if (!Src().GradationState(gradation)) return 0;
  const uint32_t bit = BitOf(40);
  if ((validWord_ & bit) && gradation.stops == colorSlots_) return 0;
  if (!IsRecording()) return 0;
  const size_t bytes = gradation.stops.size();
  // Replay refuses a gradation without stops; the length is a word.
  if (bytes == 0 || bytes % evp::gradation::kStopSize != 0 || bytes > 0xFFFF) return 2;
  uint8_t block[evp::gradation::kBlock];
  BuildGradAttrBlock(block, gradation.shape, gradation.colourMap, gradation.repeatMode,
                     gradation.repeatCount, static_cast<uint16_t>(bytes));
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kGradation), block, sizeof block, gradation.stops.data(),
                        static_cast<uint32_t>(bytes))) {
    validWord_ &= ~bit;
    return 2;
  }
  // The slots hold only stops that are in the record.
  colorSlots_ = std::move(gradation.stops);
  std::memcpy(StateCache(StateCode::kGradation).data(), block, sizeof block);
  validWord_ |= bit;
  return 1;
}

// ---- nibs ----------------------------------------------------------------------------------

int CEventMngr::WriteNib() {
  if (!(validWord_ & BitOf(52))) return 2;
  TRecNibState nib;
  Src().NibState(nib);
  if (!nib.valid || !nib.bitmap) return 0;
  uint32_t position;
  if (knownNibs_.Lookup(nib.id, position)) {
    uint8_t block[evp::nib_reference::kBlock];
    BuildNibReference(nib, block);
    return WriteStateIfChanged(StateCode::kNibReference, block, sizeof block);
  }
  return WriteNibDefinition(nib);
}

int CEventMngr::WriteNibDefinition(const TRecNibState& nib) {
  if (!nib.valid || !nib.bitmap || !CDibCore::IsReady(nib.pixels)) return 2;
  if (!IsRecording()) return 0;
  namespace nd = evp::nib_definition;
  const uint32_t bit = BitOf(44);
  const TChannel& pixels = *nib.pixels;
  uint32_t packed = 0;
  if (!PackChannelRect(pixels, {0, 0, pixels.Width, pixels.Height}, packed)) return 2;
  const uint32_t payload = static_cast<uint32_t>(EvenLength(packed));
  uint8_t block[nd::kBlock] = {};
  PutLE32(block + nd::kId, nib.id);
  PutWord(block + nd::kScale, nib.scale);
  PutWord(block + nd::kLowerScale, nib.lowerScale);
  PutWord(block + nd::kUpperScale, nib.upperScale);
  PutLEInt(block + nd::kWidth, pixels.Width);
  PutLEInt(block + nd::kHeight, pixels.Height);
  PutLE32(block + nd::kPixelBytes, uint32_t(pixels.Width) * uint32_t(pixels.Height));
  PutLE32(block + nd::kPackedLength, packed);
  PutLE32(block + nd::kPayloadLength, payload);
  const uint32_t at = writePos_;
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kNibDefinition), block, sizeof block, packBuffer_.get(), payload)) {
    validWord_ &= ~bit;
    return 2;
  }
  if (!knownNibs_.SetAt(nib.id, at)) {
    RewindTo(at);
    validWord_ &= ~bit;
    return 2;
  }
  uint8_t reference[evp::nib_reference::kBlock];
  BuildNibReference(nib, reference);
  std::memcpy(StateCache(StateCode::kNibReference).data(), reference, sizeof reference);
  validWord_ |= bit;
  return 1;
}

}  // namespace kp
