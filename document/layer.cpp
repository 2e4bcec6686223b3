/*
 * Holds a layer's state and moves it between layers: the tiled pixels, the canvas window inside
 * them, the attributes, the thumbnail and an optional undo list. Init has to succeed before the
 * layer can be drawn, saved or copied; without pixels those calls return false or null. A full
 * copy runs Init first and Assign second, so that block and thumbnail exist when their contents
 * arrive. The window ties the parts together: it places the block on the canvas and selects what
 * the thumbnail shows.
 */
#include "document/layer.h"

#include <algorithm>
#include <new>

#include "document/linkgroups.h"
#include "raster/blendmodes.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"

namespace kp {

namespace {

uint32_t g_layerSerial = 0;  // wraps like a 32-bit counter; never reset
constexpr int32_t kOwnUndoDepth = 8;

// With the alpha byte cleared, a block filled with this colour starts out transparent.
uint32_t NeutralOf(TBlendRow row) { return BlendRowNeutralColor(row) & 0x00FFFFFFu; }

}  // namespace

// The increment comes first, so 0 is not handed out until the counter wraps. Counting unsigned
// keeps the wrap defined; ids past 0x7FFFFFFF come out negative.
int32_t NextLayerSerialId() { return static_cast<int32_t>(++g_layerSerial); }

CLayerData::CLayerData(int32_t index, bool ownUndo) : index_(index), serialId_(NextLayerSerialId()) {
  SeedRandom(Clock().Milliseconds());
  if (ownUndo) OwnUndo = std::make_unique<CUndoMngr>(kOwnUndoDepth, kOwnUndoDepth);
}

CLayerData::~CLayerData() { Release(); }

void CLayerData::Release() {
  Visible = 0;
  Pixels.reset();
  Thumbnail.reset();
  ClearOwnUndo();
}

// The old contents go before the row is checked, so a refused row also leaves the layer empty and
// invisible.
bool CLayerData::Init(int32_t width, int32_t height, uint32_t blendRow) {
  Release();
  if (blendRow >= static_cast<uint32_t>(kBlendModeCount)) return false;
  if (TryAllocateOr(false, [&] {
    auto pixels = std::make_unique<CBlockVMTC>(width, height);
    if (!pixels->IsValid()) return false;
    Pixels = std::move(pixels);
    WindowX = WindowY = 0;
    WindowWidth = width;
    WindowHeight = height;
    Visible = 1;
    ProtectAlpha = 0;
    Density = 255;
    // The row must be stored before the fill, because the neutral colour is looked up from it.
    blendRow_ = static_cast<TBlendRow>(blendRow);
    // Unallocated tiles only take the colour as their uniform value.
    if (!Pixels->Fill(NeutralOf(blendRow_))) {
      Release();
      return false;
    }
    // The result of the resize is not checked: a layer without a usable thumbnail still counts as
    // initialised, and the thumbnail methods test for readiness themselves.
    Thumbnail = std::make_unique<TMTC>();
    ResizeThumbnail();
    return true;
  }))
    return true;
  Release();
  return false;
}

bool CLayerData::InitCopyOf(const CLayerData& other) {
  if (!other.Pixels) return false;
  if (!Init(other.Pixels->Width(), other.Pixels->Height(), RowIndex(other.blendRow_))) return false;
  Assign(other);
  return true;
}

// Each part is copied only if both sides have it, and nothing missing is created here. A layer
// without pixels still receives the attributes and the window.
void CLayerData::Assign(const CLayerData& other) {
  if (Pixels && other.Pixels) {
    Pixels->CopyTilesFrom(*other.Pixels);
  }
  if (Thumbnail && other.Thumbnail && other.Thumbnail->IsValid()) {
    if (Thumbnail->Width != other.Thumbnail->Width || Thumbnail->Height != other.Thumbnail->Height)
      Thumbnail->Resize(other.Thumbnail->Width, other.Thumbnail->Height);
    if (Thumbnail->IsValid()) Thumbnail->CopyBits(*other.Thumbnail);
  }
  AssignAttributes(other);
  WindowX = other.WindowX;
  WindowY = other.WindowY;
  WindowWidth = other.WindowWidth;
  WindowHeight = other.WindowHeight;
  if (OwnUndo && other.OwnUndo) OwnUndo->AssignFrom(*other.OwnUndo);
}

void CLayerData::AssignAttributes(const CLayerData& other) {
  Name = other.Name;
  Visible = other.Visible;
  Density = other.Density;
  ProtectAlpha = other.ProtectAlpha;
  blendRow_ = other.blendRow_;
  linkLevel_ = other.linkLevel_;
  DitherDensity = other.DitherDensity;
  Dither = other.Dither;
  Random = other.Random;
}

bool CLayerData::ResizeThumbnail() { return ResizeThumbnailTo(ThumbEdge, ThumbEdge); }

bool CLayerData::ResizeThumbnailTo(int32_t w, int32_t h) {
  if (!Thumbnail || WindowWidth <= 0 || WindowHeight <= 0 || w <= 0 || h <= 0) return false;
  // The longer window side takes the full box and the other follows the aspect. For a 48 × 48 box,
  // a 1000 × 500 window gives 48 × 24; a 4000 × 10 window would give a height of 0, which is
  // raised to 1. The 64-bit product cannot overflow.
  if (WindowHeight < WindowWidth) {
    h = static_cast<int32_t>(std::max<int64_t>(int64_t{w} * WindowHeight / WindowWidth, 1));
  } else {
    w = static_cast<int32_t>(std::max<int64_t>(int64_t{h} * WindowWidth / WindowHeight, 1));
  }
  const bool ok = Thumbnail->Resize(w, h);
  if (ok) Thumbnail->Fill(0x00FFFFFFu);
  return ok;
}

void CLayerData::UpdateThumbnail() {
  if (!Pixels || !CDibCore::IsReady(Thumbnail.get())) return;
  Pixels->RenderBoxTo(*Thumbnail, {0, 0, Thumbnail->Width, Thumbnail->Height},
                      {WindowX, WindowY, WindowWidth, WindowHeight});
}

void CLayerData::ClearThumbnail(bool transparent) {
  if (!CDibCore::IsReady(Thumbnail.get())) return;
  Thumbnail->Fill(NeutralOf(blendRow_) | (transparent ? 0u : 0xFF000000u));
}

TRasterSize CLayerData::BlockSize() const {
  if (!Pixels) return {};
  return {Pixels->Width(), Pixels->Height()};
}

bool CLayerData::CheckWindow(bool clamp) {
  const TRasterSize block = BlockSize();
  // With a block 100 wide and a window 40 wide the largest origin is 60, so an origin of 75
  // returns false and is clamped to 60. If the window is wider than the block, the maximum is
  // negative and the outer max settles on 0.
  const int32_t maxX = block.Width - WindowWidth, maxY = block.Height - WindowHeight;
  const bool inside = InRange(WindowX, 0, maxX) && InRange(WindowY, 0, maxY);
  if (clamp) {
    WindowX = std::max(0, std::min(WindowX, maxX));
    WindowY = std::max(0, std::min(WindowY, maxY));
  }
  return inside;
}

bool CLayerData::OffsetContent(int32_t dx, int32_t dy) {
  // Content moving right means the window moves left inside the block: origin 10 and dx 5 give 5.
  // Nothing is clamped, so after a false result the caller has to enlarge the block or clamp the
  // window.
  WindowX = SubWrap(WindowX, dx);
  WindowY = SubWrap(WindowY, dy);
  UpdateThumbnail();
  return CheckWindow(false);
}

bool CLayerData::ExceedsCanvas() const {
  const TRasterSize block = BlockSize();
  return WindowWidth < block.Width || WindowHeight < block.Height;
}

void CLayerData::BlockBounds(TRectLTRB& rect) const {
  const TRasterSize block = BlockSize();
  // Canvas x is block x minus WindowX: a block 100 wide with WindowX 10 spans −10 to 90.
  rect = {-WindowX, -WindowY, block.Width - WindowX, block.Height - WindowY};
}

std::unique_ptr<CLayerData> CLayerData::CreateResizedCopy(const TRasterSize& size,
                                                          const TPoint& offset) const {
  if (!Pixels) return nullptr;
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<CLayerData> {
    // The copy gets an undo manager if this layer has one, but the records are not carried over.
    auto copy = std::make_unique<CLayerData>(index_, HasOwnUndo());
    copy->ThumbEdge = ThumbEdge;
    if (!copy->Init(size.Width, size.Height, RowIndex(blendRow_))) return nullptr;
    copy->WindowX = offset.x + WindowX;
    copy->WindowY = offset.y + WindowY;
    copy->WindowWidth = WindowWidth;
    copy->WindowHeight = WindowHeight;
    // A tile that cannot be had would leave pixels behind: no copy then.
    TPoint at = offset;
    // The clip works on its own copies of offset and rect. When nothing overlaps, the copy is
    // skipped and the neutral block is returned as a valid result.
    TRectXYWH rect = Pixels->WholeRect();
    if (ClipBlitRects(copy->Pixels->SizeRef(), Pixels->SizeRef(), at, rect) &&
        !copy->Pixels->CopyRectFrom(*Pixels, at, rect))
      return nullptr;
    return copy;
  });
}

void CLayerData::SetAlpha(uint8_t alpha) {
  if (Pixels) Pixels->SetAlpha(alpha);
}

void CLayerData::InvertAlpha() {
  // Flipping the alpha bits turns a into 255 − a, so 200 becomes 55, and a second call restores
  // it.
  if (Pixels) Pixels->XorAll(0xFF000000u);
}

std::unique_ptr<CBlockVMTC> CLayerData::ExchangePixels(std::unique_ptr<CBlockVMTC> block) {
  // Only the block changes hands. Window and thumbnail stay as they were, so a block of another
  // size needs CheckWindow and a new thumbnail afterwards.
  std::swap(Pixels, block);
  return block;
}

bool CLayerData::SetBlendRow(uint32_t row) {
  if (row >= static_cast<uint32_t>(kBlendModeCount)) return false;
  blendRow_ = static_cast<TBlendRow>(row);
  return true;
}

void CLayerData::SetLinkLevel(int32_t v) { linkLevel_ = ClampInt(v, 0, kMaxLinkLevel); }

void CLayerData::SeedRandom(uint32_t seed) { InitRandom(Random, seed, 0, 255); }

TLayerBlendParams CLayerData::Params() const {
  TLayerBlendParams p;
  p.Density = Density;
  p.BlendRow = blendRow_;
  p.Dither = Dither != 0;
  p.DitherDensity = DitherDensity;
  p.Random = Random;
  return p;
}

void CLayerData::ClearOwnUndo() {
  if (OwnUndo) OwnUndo->ClearAll();
}

bool CLayerData::SaveOwnUndo() {
  return Pixels != nullptr && SaveOwnUndoRect(Pixels->WholeRect());
}

bool CLayerData::SaveOwnUndoRect(const TRectXYWH& rect) {
  if (!OwnUndo || !Pixels) return false;
  // The record carries index and serial id along with the old pixels, so the call must come before
  // the pixels change.
  return OwnUndo->SaveRect(index_, serialId_, rect, *Pixels);
}

bool CLayerData::UndoOwn(TMTC* target, TRectLTRB& rect) {
  if (!OwnUndo || !Pixels || !OwnUndo->CanUndo()) return false;
  // The pixels are restored before anything is drawn, so target shows the restored state. On
  // failure rect is left untouched.
  TRectXYWH restored;
  if (!OwnUndo->UndoRect(*Pixels, restored)) return false;
  if (target != nullptr) Pixels->DrawRectTo(*target, {restored.x, restored.y}, restored, 255, false);
  XYWHToLTRB(restored, rect);
  return true;
}

int64_t CLayerData::MemoryBytes() const {
  int64_t bytes = 0;
  if (Pixels) bytes += Pixels->MemoryBytes();
  if (Thumbnail && Thumbnail->IsValid()) bytes += Thumbnail->ByteSize();
  return bytes;
}

bool CLayerData::DrawTo(TMTC& target) const {
  if (!Pixels) return false;
  return DrawRectTo(target, {0, 0, Pixels->Width(), Pixels->Height()});
}

bool CLayerData::DrawRectTo(TMTC& target, const TRectXYWH& rect) const {
  if (!Pixels) return false;
  return Pixels->DrawRectTo(target, {rect.x, rect.y}, rect, 255, false);
}

}  // namespace kp
