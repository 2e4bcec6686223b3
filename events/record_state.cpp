// The state packets of a record: the blocks built from the document, the
// recording stroke, the pen renderer, the stroke manager, the current nib and
// tone pattern and the tool window's gradation; the three groups written
// before an operation; the definitions written once per record; and the
// roll-back of a step that could not be finished.
#include <algorithm>
#include <bit>
#include <cstring>

#include "events/event_mngr.h"
#include "events/event_names.h"
#include "events/pack_codec.h"
#include "events/packet_codecs_state.h"
#include "raster/dib.h"
#include "raster/graybuf.h"

namespace kp {
namespace {

// Writes the settings an operation depends on into the record ahead of the operation.
// WritePendingState runs the document, tool and pen groups in turn; each reads the source into
// plain records, has a Build function fill the packet blocks and passes these to WriteState, where
// a result of 2 means failure. Tone patterns and nibs go out as full definitions first and as
// short references once their id is known. The steps share validWord_ and the state caches, so
// order counts: the tone and gradation steps read the cached flags word, and the nib step needs
// the geometry packet before it.
uint32_t BitOf(StateCode code) {
  uint32_t bit = 0;
  StateValidBit(CodeByte(code), bit);
  return bit;
}

// Keeps the low 16 bits: -1, the default layer and mask index, becomes 65535, and 70000 would
// become 4464.
uint16_t PaintStateWord(int32_t v) { return static_cast<uint16_t>(v); }

// The packets of the document group.
struct AppBlocks {
  SAppStatusPacket app;
  SStateBackgroundPacket background;
  SSecondColourPacket second;
  SGradationLinePacket line;
  SGradationKindsPacket kinds;
  SLayerAndMaskPacket layer;
  SStateFlagsPacket flags;
};

void BuildAppBlocks(const TRecDocumentState& d, const TRecStrokeState& s, AppBlocks& b) {
  b.app = SAppStatusPacket::Current();
  b.background.colour = d.backgroundColour & 0xFFFFFF;
  b.second.colour = s.secondColour & 0xFFFFFF;
  // The colour bit is inverted: it is set when the background colour is not shown, so the
  // defaults, shown and without a pattern, give 0.
  b.second.flags =
      static_cast<uint8_t>((d.showBackgroundColour ? 0 : evp::second_colour::kNoBackgroundColour) |
                           (d.backgroundPattern ? evp::second_colour::kBackgroundPattern : 0));
  b.line.startX = d.gradStartX;
  b.line.startY = d.gradStartY;
  b.line.endX = d.gradEndX;
  b.line.endY = d.gradEndY;
  // The last argument is the byte length of the stops that follow; this packet has none, while
  // WriteGradation passes the real length.
  b.kinds = SGradationKindsPacket::Of(d.gradShape, d.gradColourMap, d.gradRepeatMode, d.gradRepeatCount, 0);
  b.layer.layer = PaintStateWord(d.currentLayer);
  b.layer.mask = PaintStateWord(d.currentMask);
  namespace fw = evp::flags_word;
  // Beyond being recorded, these bits steer the same pass: WriteTonePattern and WriteGradation
  // read them back from the cache and write nothing when theirs is clear.
  b.flags.flags = static_cast<uint16_t>((d.selectionEnabled ? fw::kSelectionUse : 0) |
                                        (s.usesTone ? fw::kUsesTone : 0) |
                                        (s.usesGradation ? fw::kUsesGradation : 0));
}

// The packets of the tool group.
struct ToolBlocks {
  SStateFlagsPacket pressure;
  SPaintColourPacket colour;
  SStrokeSizePacket size;
  SDynamicsPacket dynamics;
};

void BuildToolBlocks(const TRecStrokeState& s, ToolBlocks& b) {
  namespace pr = evp::pressure;
  b.pressure.flags = static_cast<uint16_t>((s.pressureSize ? pr::kSize : 0) |
                                           (s.pressureOpacity ? pr::kOpacity : 0) |
                                           (s.pressureEdge ? pr::kEdge : 0));
  b.colour.colour = s.colour & 0xFFFFFF;
  b.colour.penKind = s.penKind;
  b.colour.opacity = s.opacity;
  b.size.width = s.width;
  b.size.minSize = s.minSize;
  b.dynamics.effect = s.effect;
  b.dynamics.env = s.env;
  b.dynamics.speed = s.speed;
  b.dynamics.gamma = s.gamma;
  b.dynamics.spacing = s.spacing;
  b.dynamics.falloffKind = s.falloffKind;
}

// The packets of the pen group (the nib comes between (0,53) and (0,56)).
struct PenBlocks {
  SFalloffPacket falloff;
  SRendererColoursPacket colours;
  SNibGeometryPacket geometry;
  SNibOptionPacket option;
  SDrawingModePacket mode;
  SDrawingValuesPacket values;
  SColourOptionsPacket colourOptions;
  SSmoothingPacket smoothing;
};

// Joins four sources in one set of blocks. The renderer's nib numbers arrive already scaled, so a
// size of 10 is 1000 here, and a rotation of -90 arrives as -900 and is stored as 64636.
void BuildPenBlocks(const TRecRendererState& r, const TRecNibState& nib,
                    const TRecStrokeState& s, const TRecSmoothingState& m, PenBlocks& b) {
  b.falloff.curveKind = PaintStateWord(r.curveKind);
  b.falloff.hardness = PaintStateWord(r.hardness);
  b.falloff.minDensity = PaintStateWord(r.minDensity);
  b.colours.paint = r.paintColour;
  b.colours.second = r.secondColour;
  b.geometry.size = PaintStateWord(r.size);
  b.geometry.minSize = PaintStateWord(r.minSize);
  b.geometry.aspect = PaintStateWord(r.aspect);
  b.geometry.rotation = PaintStateWord(r.rotation);
  // Matches the test in WriteNib, so the kind is 1 exactly when that step has a bitmap nib to deal
  // with.
  b.geometry.nibKind = nib.valid && nib.bitmap ? 1 : 0;
  b.option.option = r.nibOption;
  // The fourth mode is kept only as set or not set: modes 2, 0, 1, 5 are stored as 2, 0, 1 with
  // fourthSet 1.
  b.mode.fourthSet = r.modes[3] != 0 ? 1 : 0;
  for (int i = 0; i < 3; ++i) b.mode.modes[i] = r.modes[i];
  b.values.values = r.values;
  namespace co = evp::colour_options;
  b.colourOptions.flags = static_cast<uint16_t>((s.usesGradation ? co::kUsesGradation : 0) |
                                                (s.usesTone ? co::kUsesTone : 0));
  b.smoothing.flags =
      static_cast<uint16_t>((m.pressureSize ? 1 : 0) | (m.pressureOpacity ? 2 : 0));
  for (size_t i = 0; i < m.values.size(); ++i) b.smoothing.values[i] = PaintStateWord(m.values[i]);
}

SToneReferencePacket ToneReferenceOf(const TRecTonePattern& p) {
  namespace tr = evp::tone_reference;
  SToneReferencePacket reference;
  const bool tone = p.kind == 1;
  reference.id = p.id;
  reference.kind = p.kind;
  reference.flags =
      static_cast<uint8_t>((p.inverted ? tr::kFlagInverted : 0) | (tone ? tr::kFlagTone : 0));
  reference.toneValue = tone ? p.toneValue : 0;
  reference.scale = PaintStateWord(p.scale);
  reference.originX = p.originX;
  reference.originY = p.originY;
  return reference;
}

SNibReferencePacket NibReferenceOf(const TRecNibState& n) {
  SNibReferencePacket reference;
  reference.id = n.id;
  reference.scale = PaintStateWord(n.scale);
  // A known nib reaches this point without a readiness check, so null pixels must be allowed for;
  // they give a size of 0 by 0.
  reference.width = n.pixels ? n.pixels->Width : 0;
  reference.height = n.pixels ? n.pixels->Height : 0;
  return reference;
}

// A state packet's block into its cache, as the writers of the definitions
// keep it.
template <class Packet>
void KeepStateBlock(std::span<uint8_t> cache, const Packet& packet) {
  const auto block = packet.Encode();
  std::memcpy(cache.data(), block.data(), std::min(cache.size(), block.size()));
}

}  // namespace

// The default source has no data of its own, so one shared object serves every recorder without a
// source; such a record gets the default settings.
IRecordSource& CEventMngr::Src() const {
  static IRecordSource defaults;
  return source_ ? *source_ : defaults;
}

// Asks the source anew and keeps the answer, null included; WritePenState later hands the kept
// pointer back to the source.
CStrokeMngr* CEventMngr::TakeStrokeManager() {
  strokeMngr_ = Src().StrokeManager();
  return strokeMngr_;
}

// Always returns false, so that a caller can undo its packets and report the failure in one
// statement. When nothing was written since start, RollBackTo is not called.
bool CEventMngr::Fail(uint32_t start) {
  if (writePos_ > start) RollBackTo(start);
  return false;
}

// Cuts the record back to a position from committedEnd_ to writePos_; others are refused and
// change nothing. A stroke whose begin packet is at 140 stays open when the cut is at 150 and is
// closed when it is at 140 or before.
bool CEventMngr::RollBackTo(uint32_t position) {
  if (position < committedEnd_ || position > writePos_) return false;
  if (position == writePos_) return true;
  // Has to come before RewindTo, since the length is measured from the old writePos_: a cut at 100
  // with the end at 160 covers 60 bytes.
  ClearValidBits(position, writePos_ - position);  // the bytes go even when this fails
  // A stroke whose begin packet goes is closed with it.
  if (InStroke() && position <= strokeBegin_) CloseStroke();
  RewindTo(position);
  return true;
}

// The snapshot is taken first, so it still holds the layer bit as it was.
void CEventMngr::MarkLayerStateStale(TValidSnapshot& snapshot) {
  SnapshotValidBits(snapshot);
  validWord_ &= ~kLayerStateBit;
}

// Takes the version from the cached packet, that is, from what was recorded and not from the
// running program. Without a valid packet the constant for an absent one is returned.
int32_t CEventMngr::RecordedAppVersion() {
  if (!(validWord_ & BitOf(StateCode::kAppStatus))) return evp::app_status::kVersionWhenAbsent;
  SAppStatusPacket app;
  GetFields(StateCache(StateCode::kAppStatus).data(), app);
  return AppVersionOf(app.major, app.minor);
}

// ---- the groups -------------------------------------------------------------------------

bool CEventMngr::WriteAppState() {
  // Nothing to write counts as success here, so a caller that must refuse when idle has to test
  // IsRecording itself.
  if (!IsRecording()) return true;
  IRecordSource& source = Src();
  TRecDocumentState document;
  TRecStrokeState stroke;
  source.DocumentState(document);
  source.StrokeState(recordStroke_, stroke);
  AppBlocks b;
  BuildAppBlocks(document, stroke, b);
  // The chain stops at the first failure. The flags word has to be written before the tone and
  // gradation steps below, which read its cached copy; run earlier, they would see the bits of a
  // previous operation.
  if (WriteState(StateCode::kAppStatus, b.app) == 2 ||
      WriteState(StateCode::kBackgroundColour, b.background) == 2 ||
      WriteState(StateCode::kSecondColour, b.second) == 2 ||
      WriteState(StateCode::kGradationLine, b.line) == 2 ||
      WriteState(StateCode::kGradationKinds, b.kinds) == 2 ||
      // Every step that writes the document group names the layer and mask.
      WriteState(StateCode::kLayerAndMask, b.layer, true) == 2 ||
      WriteState(StateCode::kFlagsWord, b.flags) == 2)
    return false;
  return WriteTonePattern() != 2 && WriteGradation(false) != 2;
}

bool CEventMngr::WriteToolState() {
  if (!IsRecording()) return true;
  TRecStrokeState stroke;
  Src().StrokeState(recordStroke_, stroke);
  ToolBlocks b;
  BuildToolBlocks(stroke, b);
  return WriteState(StateCode::kPressure, b.pressure) != 2 &&
         WriteState(StateCode::kPaintColour, b.colour) != 2 &&
         WriteState(StateCode::kStrokeSize, b.size) != 2 &&
         WriteState(StateCode::kDynamics, b.dynamics) != 2;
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
  // WriteNib stands after the geometry packet because it returns 2 while the geometry bit is
  // clear.
  return WriteState(StateCode::kFalloff, b.falloff) != 2 &&
         WriteState(StateCode::kRendererColours, b.colours) != 2 &&
         WriteState(StateCode::kNibGeometry, b.geometry) != 2 &&
         WriteState(StateCode::kNibOption, b.option) != 2 && WriteNib() != 2 &&
         WriteState(StateCode::kDrawingMode, b.mode) != 2 &&
         WriteState(StateCode::kDrawingValues, b.values) != 2 &&
         WriteState(StateCode::kColourOptions, b.colourOptions) != 2 &&
         WriteState(StateCode::kSmoothing, b.smoothing) != 2;
}

bool CEventMngr::WritePendingState() {
  if (!IsRecording()) return true;
  // The first group that fails ends the pass, and nothing is undone here; the caller, which took
  // the start position, does that through Fail.
  return WriteAppState() && WriteToolState() && WritePenState();
}

// ---- packed pixels ------------------------------------------------------------------------

bool CEventMngr::PackChannelRect(const TChannel& channel, const TRectXYWH& rect,
                                 uint32_t& packed) {
  // Copies the rectangle into a gray buffer and packs that into packBuffer_. The result stays
  // there only until the next call, so callers append it before packing anything else.
  packed = 0;
  const uint64_t bytes = uint64_t(uint32_t(rect.w)) * uint32_t(rect.h);
  // The unpacked size is a dword of the block; the packed bytes must fit the
  // record, which a 32-bit position addresses.
  if (rect.w <= 0 || rect.h <= 0 || bytes > UINT32_MAX) return false;
  TGrayBuf rows;  // rows from the top, whichever way the channel stores them
  // A copy that the call can change. If its size comes back different, the requested area was not
  // copied whole and nothing is packed.
  TRectXYWH r = rect;
  if (!GrayBufCopyFromChannel(rows, channel, r) || r.w != rect.w || r.h != rect.h) return false;
  if (!packBuffer_) {
    packBuffer_ = GuardedAllocArray<uint8_t>(65536);
    packBufferSize_ = packBuffer_ ? 65536 : 0;
  }
  packed = PackToMemory(rows.Data, static_cast<uint32_t>(bytes), packBuffer_, packBufferSize_);
  // A packed length of 0 means failure. The even length must fit as well: 101 bytes take 102.
  if (packed == 0 || EvenLength(packed) > packBufferSize_) return false;
  packBuffer_.get()[packed] = 0;  // the pad byte of an odd length (PackToMemory keeps room)
  return true;
}

// ---- tone patterns ----------------------------------------------------------------------

int CEventMngr::WriteTonePattern() {
  // Results here and in the steps below: 0 nothing to write, 1 written, 2 failed. Without a valid
  // flags word it cannot be told whether a tone is used, so that counts as failure.
  if (!(validWord_ & BitOf(StateCode::kFlagsWord))) return 2;
  if (!(GetLE16(StateCache(StateCode::kFlagsWord).data()) & evp::flags_word::kUsesTone)) return 0;
  TRecTonePattern pattern;
  if (!Src().TonePattern(toneSet_, pattern)) return 0;
  uint32_t position;
  if (knownPatterns_.Lookup(pattern.id, position)) {
    return WriteState(StateCode::kToneReference, ToneReferenceOf(pattern));
  }
  return WriteTonePatternDefinition(pattern);
}

int CEventMngr::WriteTonePatternDefinition(const TRecTonePattern& pattern) {
  if (!IsRecording()) return 0;
  namespace td = evp::tone_definition;
  const uint32_t bit = BitOf(StateCode::kToneDefinition);
  SToneDefinitionPacket definition;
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
    definition.pixelBytes = uint32_t(width) * uint32_t(height);
    definition.packedLength = packed;
    definition.payloadLength = static_cast<uint32_t>(EvenLength(packed));
  } else {
    const std::array<uint32_t, 6>& a = pattern.toneAttributes;
    definition.toneKind = a[0];
    // Words 1 to 4 hold the bits of floats, not whole numbers, so they are reinterpreted:
    // 0x42480000 is 50.0. A numeric conversion would give a huge value instead.
    definition.resolution = std::bit_cast<float>(a[1]);
    definition.lineCount = std::bit_cast<float>(a[2]);
    definition.density = std::bit_cast<float>(a[3]);
    definition.angle = std::bit_cast<float>(a[4]);
    definition.softness = static_cast<int32_t>(a[5]);
  }
  definition.id = pattern.id;
  definition.bitsPerPixel = 8;
  definition.kind = bitmap ? td::kKindBitmap : td::kKindTone;
  definition.one = 1;
  definition.flags = (pattern.toneAttribute ? td::kFlagToneAttribute : 0) |
                     (pattern.inverted ? td::kFlagInverted : 0) | (bitmap ? td::kFlagBitmap : 0);
  definition.scale = pattern.scale;
  definition.originX = pattern.originX;
  definition.originY = pattern.originY;
  definition.width = width;
  definition.height = height;
  const std::string name = PacketNameBytes(pattern.name, td::kNameMax);
  definition.nameLength = static_cast<uint16_t>(name.size());
  std::copy(name.begin(), name.end(), definition.name.begin());
  const auto block = definition.Block();

  const uint32_t at = writePos_;
  const uint32_t payload = bitmap ? static_cast<uint32_t>(EvenLength(packed)) : 0;
  // Only a definition that is in the record is remembered: a failed one is
  // written again by the next operation that needs it.
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kToneDefinition), block.data(),
                        static_cast<uint32_t>(block.size()), payload ? packBuffer_.get() : nullptr,
                        payload)) {
    validWord_ &= ~bit;
    return 2;
  }
  // If the id cannot be noted, the packet is taken out again; left in, it would be followed by a
  // second copy at the pattern's next use.
  if (!knownPatterns_.SetAt(pattern.id, at)) {
    RewindTo(at);
    validWord_ &= ~bit;
    return 2;
  }
  // Fills the reference cache as if a reference to this pattern had been written, though only the
  // definition was.
  KeepStateBlock(StateCache(StateCode::kToneReference), ToneReferenceOf(pattern));
  validWord_ |= bit;
  return 1;
}

// ---- gradation stops ----------------------------------------------------------------------

int CEventMngr::WriteGradation(bool force) {
  // When forced, the step skips the flags word and can write stops even if the stroke uses no
  // gradation.
  if (!force) {
    if (!(validWord_ & BitOf(StateCode::kFlagsWord))) return 2;
    if (!(GetLE16(StateCache(StateCode::kFlagsWord).data()) & evp::flags_word::kUsesGradation)) return 0;
  }
  TRecGradation gradation;
  if (!Src().GradationState(gradation)) return 0;
  const uint32_t bit = BitOf(StateCode::kGradation);
  // Stops equal to the recorded ones need no packet while the bit stands; once it is cleared, the
  // same stops are written again.
  if ((validWord_ & bit) && gradation.stops == colorSlots_) return 0;
  if (!IsRecording()) return 0;
  // At 24 bytes a stop, 2730 stops make 65520 bytes and pass; one more would exceed the word and
  // fail.
  const size_t bytes = gradation.stops.size();
  // Replay refuses a gradation without stops; the length is a word.
  if (bytes == 0 || bytes % evp::gradation::kStopSize != 0 || bytes > 0xFFFF) return 2;
  SGradationPacket packet;
  packet.kinds = SGradationKindsPacket::Of(gradation.shape, gradation.colourMap, gradation.repeatMode,
                                  gradation.repeatCount, static_cast<uint16_t>(bytes));
  const auto block = packet.Block();
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kGradation), block.data(),
                        static_cast<uint32_t>(block.size()), gradation.stops.data(),
                        static_cast<uint32_t>(bytes))) {
    validWord_ &= ~bit;
    return 2;
  }
  // The slots hold only stops that are in the record.
  colorSlots_ = std::move(gradation.stops);
  std::memcpy(StateCache(StateCode::kGradation).data(), block.data(), block.size());
  validWord_ |= bit;
  return 1;
}

// ---- nibs ----------------------------------------------------------------------------------

int CEventMngr::WriteNib() {
  if (!(validWord_ & BitOf(StateCode::kNibGeometry))) return 2;
  TRecNibState nib;
  Src().NibState(nib);
  if (!nib.valid || !nib.bitmap) return 0;
  uint32_t position;
  if (knownNibs_.Lookup(nib.id, position)) {
    return WriteState(StateCode::kNibReference, NibReferenceOf(nib));
  }
  return WriteNibDefinition(nib);
}

int CEventMngr::WriteNibDefinition(const TRecNibState& nib) {
  // WriteNib has already passed over nibs that are not valid bitmaps, so here such a nib is an
  // error and not merely nothing to do; pixels that are not ready fail too.
  if (!nib.valid || !nib.bitmap || !CDibCore::IsReady(nib.pixels)) return 2;
  if (!IsRecording()) return 0;
  const uint32_t bit = BitOf(StateCode::kNibDefinition);
  const TChannel& pixels = *nib.pixels;
  uint32_t packed = 0;
  if (!PackChannelRect(pixels, {0, 0, pixels.Width, pixels.Height}, packed)) return 2;
  const uint32_t payload = static_cast<uint32_t>(EvenLength(packed));
  SNibDefinitionPacket definition;
  definition.id = nib.id;
  // The scale is a word; the two bytes after it stay 0.
  definition.scale = PaintStateWord(nib.scale);
  definition.lowerScale = PaintStateWord(nib.lowerScale);
  definition.upperScale = PaintStateWord(nib.upperScale);
  definition.width = pixels.Width;
  definition.height = pixels.Height;
  definition.pixelBytes = uint32_t(pixels.Width) * uint32_t(pixels.Height);
  definition.packedLength = packed;
  definition.payloadLength = payload;
  const auto block = definition.Block();
  const uint32_t at = writePos_;
  if (!AppendPacketCode(evcat::kState, CodeByte(StateCode::kNibDefinition), block.data(),
                        static_cast<uint32_t>(block.size()), packBuffer_.get(), payload)) {
    validWord_ &= ~bit;
    return 2;
  }
  // As with tone patterns, a definition whose position cannot be kept is withdrawn, so the table
  // and the record stay in step.
  if (!knownNibs_.SetAt(nib.id, at)) {
    RewindTo(at);
    validWord_ &= ~bit;
    return 2;
  }
  KeepStateBlock(StateCache(StateCode::kNibReference), NibReferenceOf(nib));
  validWord_ |= bit;
  return 1;
}

}  // namespace kp
