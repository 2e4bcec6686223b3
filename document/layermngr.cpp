/*
 * Keeps the document's layers in a vector of owning pointers and carries out the list edits, the
 * visibility changes and the merge of two layers on it. NewLayer and InsertLayer share the raw
 * step InsertAt, while Delete and ExtractLayer share Extract; the raw steps leave Index and
 * Current alone, so these callers put both right afterwards. Current is a plain position and does
 * not follow a layer: after an edit below it, the same number can stand for another layer.
 * MergeInto builds its result in a separate copy and puts it into the list as the last step, which
 * is why a failure leaves the list unchanged.
 */
#include "document/layermngr.h"

#include <algorithm>
#include <new>
#include <utility>

#include "document/command_report.h"
#include "document/layercomposite.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

namespace {


}  // namespace

CLayerMngr::CLayerMngr(int32_t capacity, int32_t thumbEdge) {
  const int32_t edge = thumbEdge > 0 ? thumbEdge : kDefaultThumbnailEdge;
  ThumbWidth = ThumbHeight = edge;
  // Without room for them now the list grows as layers come.
  TryAllocate([&] { layers_.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); });
}

CLayerMngr::~CLayerMngr() { Clear(); }

void CLayerMngr::SetCanvasSize(int32_t width, int32_t height) {
  CanvasWidth = width;
  CanvasHeight = height;
}

void CLayerMngr::SetThumbnailEdge(int32_t edge) {
  if (edge <= 0) return;
  ThumbWidth = ThumbHeight = edge;
  for (auto& layer : layers_) layer->ThumbEdge = edge;
}

// An invalid i is ignored rather than clamped, so the return value tells the caller which position
// really holds.
int32_t CLayerMngr::SetCurrent(int32_t i) {
  if (IsValidIndex(i)) Current = i;
  return Current;
}

// For an empty list Count() − 1 is −1, which gives the "no current layer" value without a separate
// case. A Current of −1 is left as it is even when layers exist.
void CLayerMngr::ClampCurrent() {
  if (Current >= Count()) Current = Count() - 1;
}

void CLayerMngr::Renumber() {
  for (int32_t i = 0; i < Count(); ++i) layers_[static_cast<size_t>(i)]->SetIndex(i);
}

std::string CLayerMngr::MakeLayerName(int32_t delta) const {
  // The counter is widened before delta is added, so the sum cannot overflow here, whereas
  // NameLayer lets the stored counter wrap.
  return FormatText(TextId::NewLayerName, {int64_t{NameCounter} + delta});
}

bool CLayerMngr::NameLayer(int32_t i, int32_t step) {
  if (!IsValidIndex(i)) return false;
  // The counter moves first and the name is then made with delta 0. With the counter at 4 and step
  // 1 the layer gets number 5, the number NextLayerName showed beforehand.
  NameCounter = AddWrap(NameCounter, step);
  Layer(i)->Name = MakeLayerName(0);
  return true;
}

bool CLayerMngr::CopyLayerName(int32_t to, int32_t from) {
  if (!IsValidIndex(to) || !IsValidIndex(from)) return false;
  Layer(to)->Name = Layer(from)->Name;
  return true;
}

int32_t CLayerMngr::NewLayer(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                             bool ownUndo, uint8_t density, uint8_t visible) {
  // InsertAt would append for a negative position; here it is refused before anything is
  // allocated.
  if (position < 0) {
    LeaveMessage(Text(TextId::BadLayerIndex));
    return -1;
  }
  std::unique_ptr<CLayerData> layer;
  if (!TryAllocate([&] { layer = std::make_unique<CLayerData>(position, ownUndo); })) {
    LeaveMessage(Text(TextId::LayerAddFailed));
    return -1;
  }
  layer->ThumbEdge = ThumbWidth;
  if (!layer->Init(width, height, blendRow)) {
    LeaveMessage(Text(TextId::LayerInitFailed));
    return -1;
  }
  // The insertion moves the unique_ptr away, so the plain pointer is kept for the settings below.
  // It stays valid because the vector moves only the pointers, not the layer objects.
  CLayerData* raw = layer.get();
  const int32_t at = InsertAt(position, std::move(layer));
  if (at < 0) {
    LeaveMessage(Text(TextId::LayerAddFailed));
    return -1;
  }
  raw->Density = density;
  raw->Visible = visible;
  raw->WindowWidth = CanvasWidth;
  raw->WindowHeight = CanvasHeight;
  // Only the change from no current layer to the first one is made here; otherwise Current keeps
  // its number even when the new layer went in below it.
  if (Current == -1) Current = 0;
  Renumber();
  return at;
}

bool CLayerMngr::Reserve(int32_t extra) {
  if (extra <= 0) return true;
  // reserve can throw length_error for an impossible size as well as bad_alloc; both derive from
  // std::exception and end as false.
  try {
    layers_.reserve(layers_.size() + static_cast<size_t>(extra));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int32_t CLayerMngr::InsertAt(int32_t i, std::unique_ptr<CLayerData>&& layer) {
  if (!layer) return -1;
  const int32_t at = IsValidIndex(i) ? i : Count();
  // Room first, so that the layer is moved only once it surely fits.
  if (!TryAllocate([&] {
        // Growth is geometric, 24 places becoming 49, so that repeated insertions do not
        // reallocate each time; the + 1 gives an empty list its first place.
        if (layers_.size() == layers_.capacity()) layers_.reserve(layers_.size() * 2 + 1);
      }))
    return -1;
  layers_.insert(layers_.begin() + at, std::move(layer));
  return at;
}

int32_t CLayerMngr::InsertLayer(int32_t i, std::unique_ptr<CLayerData>&& layer) {
  if (i < 0) {
    LeaveMessage(Text(TextId::BadLayerIndex));
    return -1;
  }
  const int32_t at = InsertAt(i, std::move(layer));
  if (at < 0) return -1;
  // Current is not raised from −1 here, so a first layer added this way still has to be selected
  // with SetCurrent, unlike one made by NewLayer.
  ClampCurrent();
  Renumber();
  return at;
}

std::unique_ptr<CLayerData> CLayerMngr::ReplaceLayer(int32_t i, std::unique_ptr<CLayerData>&& layer) {
  if (!IsValidIndex(i) || !layer) return nullptr;
  std::unique_ptr<CLayerData> old = std::move(layers_[static_cast<size_t>(i)]);
  layers_[static_cast<size_t>(i)] = std::move(layer);
  // Renumber calls into each layer, so it may run only once the emptied slot holds the new layer.
  // The count is unchanged, and Current needs no clamping.
  Renumber();
  return old;
}

std::unique_ptr<CLayerData> CLayerMngr::Extract(int32_t i) {
  if (!IsValidIndex(i)) return nullptr;
  // The pointer is moved out before the erase, which then destroys only an empty slot and not the
  // layer. Current may lie past the end until the caller clamps it.
  std::unique_ptr<CLayerData> layer = std::move(layers_[static_cast<size_t>(i)]);
  layers_.erase(layers_.begin() + i);
  return layer;
}

std::unique_ptr<CLayerData> CLayerMngr::ExtractLayer(int32_t i) {
  std::unique_ptr<CLayerData> layer = Extract(i);
  ClampCurrent();
  Renumber();
  return layer;
}

bool CLayerMngr::Delete(int32_t i) {
  if (!IsValidIndex(i)) return false;
  FreeAt(i);
  ClampCurrent();
  Renumber();
  return true;
}

int32_t CLayerMngr::Clear() {
  const int32_t n = Count();
  // Always the first, as the list has always been emptied.
  while (!layers_.empty()) layers_.erase(layers_.begin());
  ClampCurrent();
  return n;
}

int32_t CLayerMngr::Move(int32_t to, int32_t from) {
  if (to == from || !IsValidIndex(from)) return -1;
  // The position counts in the list after the removal. With A B C D, moving 0 to 2 leaves B C D
  // and inserts A at 2, giving B C A D. Count() − 1 is the size after the erase, so the highest
  // target is a valid append.
  to = ClampInt(to, 0, Count() - 1);
  std::unique_ptr<CLayerData> layer = std::move(layers_[static_cast<size_t>(from)]);
  layers_.erase(layers_.begin() + from);
  // One element was just removed: the insert needs no new memory.
  layers_.insert(layers_.begin() + to, std::move(layer));
  Renumber();
  return to;
}

bool CLayerMngr::MoveBlock(int32_t from, int32_t n, int32_t to) {
  // The sums are formed in 64 bits so that a large from, to or n cannot overflow and pass the
  // range test.
  const int64_t count = Count();
  if (n <= 0 || from < 0 || to < 0 || int64_t{from} + n > count || int64_t{to} + n > count)
    return false;
  // The rotation exchanges the block with the layers it passes and keeps the order within both.
  // For A B C D E with from 1, n 2 and to 3, the range from 1 to 5 is rotated at 3, giving A D E B
  // C with the block starting at 3.
  auto begin = layers_.begin();
  if (to < from)
    std::rotate(begin + to, begin + from, begin + from + n);
  else if (to > from)
    std::rotate(begin + from, begin + from + n, begin + to + n);
  Renumber();
  return true;
}

bool CLayerMngr::ExchangeWith(int32_t i, CLayerMngr& other, bool renumberOther, int32_t j) {
  if (!IsValidIndex(i) || !other.IsValidIndex(j)) return false;
  std::swap(layers_[static_cast<size_t>(i)], other.layers_[static_cast<size_t>(j)]);
  Renumber();
  // Without renumberOther the layer that went to the other list keeps its old Index until that
  // list is renumbered.
  if (renumberOther) other.Renumber();
  return true;
}

bool CLayerMngr::AssignLayer(int32_t to, int32_t from) {
  if (!IsValidIndex(to) || !IsValidIndex(from)) return false;
  Layer(to)->Assign(*Layer(from));
  return true;
}

bool CLayerMngr::ResizeLayerThumbnail(int32_t i, int32_t w, int32_t h) {
  if (!IsValidIndex(i)) return false;
  return Layer(i)->ResizeThumbnailTo(w, h);
}

int32_t CLayerMngr::SerialIdOf(int32_t i) const {
  return IsValidIndex(i) ? Layer(i)->SerialId() : -1;
}

int32_t CLayerMngr::IndexOfSerial(int32_t id) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (layers_[static_cast<size_t>(i)]->SerialId() == id) return i;
  return -1;
}

bool CLayerMngr::FindBySerial(int32_t id, int32_t& i, CLayerData*& layer) const {
  // A miss sets i to −1, for which Layer gives null, so both outputs are written in either case.
  i = IndexOfSerial(id);
  layer = Layer(i);
  return layer != nullptr;
}

int32_t CLayerMngr::VisibleCount() const {
  int32_t n = 0;
  for (const auto& layer : layers_)
    if (layer->Visible) ++n;
  return n;
}

int32_t CLayerMngr::FirstVisible() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (layers_[static_cast<size_t>(i)]->Visible) return i;
  return -1;
}

bool CLayerMngr::GetVisibility(std::vector<uint8_t>& flags) const {
  if (layers_.empty()) return false;
  if (!TryAllocate([&] { flags.assign(layers_.size(), 0); })) return false;
  // The stored bytes are copied as they are, not reduced to 0 or 1, so a caller can restore them
  // exactly.
  for (size_t i = 0; i < layers_.size(); ++i) flags[i] = layers_[i]->Visible;
  return true;
}

bool CLayerMngr::InvertVisibility() {
  if (layers_.empty()) return false;
  for (auto& layer : layers_) layer->Visible = layer->Visible ? 0 : 1;
  return true;
}

bool CLayerMngr::SetAllVisible(uint8_t visible) {
  if (layers_.empty()) return false;
  for (auto& layer : layers_) layer->Visible = visible;
  return true;
}

bool CLayerMngr::ShowOnly(int32_t i) {
  if (!IsValidIndex(i)) return false;
  for (int32_t k = 0; k < Count(); ++k) Layer(k)->Visible = k == i ? 1 : 0;
  return true;
}

bool CLayerMngr::ClampRange(int32_t start, int32_t& count) const {
  if (!IsValidIndex(start) || count <= 0) return false;
  // With 5 layers, start 3 and count 10 give 2. The subtraction stays positive because start was
  // found valid first.
  count = std::min(count, Count() - start);
  return true;
}

int32_t CLayerMngr::SetVisibleRange(int32_t start, int32_t count, uint8_t visible) {
  if (!ClampRange(start, count)) return 0;
  for (int32_t k = start; k < start + count; ++k) Layer(k)->Visible = visible;
  return count;
}

void CLayerMngr::FreeOwnUndo() {
  for (auto& layer : layers_) layer->FreeOwnUndo();
}

int64_t CLayerMngr::OwnUndoBytes() const {
  int64_t bytes = 0;
  for (const auto& layer : layers_) bytes += layer->OwnUndoBytes();
  return bytes;
}

int64_t CLayerMngr::MemoryBytes() const {
  int64_t bytes = 0;
  for (const auto& layer : layers_) bytes += layer->MemoryBytes();
  return bytes;
}

// Merge of the upper layer U into the lower layer L:
// 1. E := a copy of L enlarged to the union of both blocks (canvas
//    coordinates), with L's serial id and either all of L's attributes
//    (kMergeKeepAttributes) or only its name and density.
// 2. U's density for the merge is scaled by E's when E is linked below U's
//    level (a link group's density applies to its members).
// 3. E's alpha is scaled by its density over the whole block and its
//    density becomes 255. (Scaling only under U's block, as the merge
//    routines do on their own, would make the parts of an enlarged lower
//    block outside U more opaque.)
// 4. Mode 0 merges through U's row routine, modes 1..3 through the merge
//    pairs or a built blend-mode record.
// 5. Only when the compositing succeeded does E replace L; otherwise both
//    layers stay as they were.
bool CLayerMngr::MergeInto(int32_t lower, int32_t upper, uint32_t flags,
                           std::unique_ptr<CLayerData>* oldLower) {
  CLayerData* L = Layer(lower);
  CLayerData* U = Layer(upper);
  if (L == nullptr || U == nullptr || lower == upper || !L->Pixels || !U->Pixels) return false;
  const uint32_t mode = flags & kMergeModeMask;
  if (mode > 3) return false;

  TRectLTRB lowerBounds, upperBounds;
  L->BlockBounds(lowerBounds);
  U->BlockBounds(upperBounds);
  // All positions become relative to the corner of the union. A lower block from (0, 0) to (100,
  // 100) and an upper one from (−20, 10) to (80, 150) give a union from (−20, 0) to (100, 150):
  // the lower pixels go to (20, 0) and the upper ones to (0, 10).
  TRectLTRB uni = lowerBounds;
  UnionLTRB(uni, upperBounds);
  TRasterSize size;
  LTRBSize(uni, size);

  std::unique_ptr<CLayerData> merged =
      L->CreateResizedCopy(size, {lowerBounds.l - uni.l, lowerBounds.t - uni.t});
  if (!merged) {
    LeaveMessage(Text(TextId::MergeResizeFailed));
    return false;
  }
  merged->ResizeThumbnailTo(ThumbWidth, ThumbHeight);
  merged->SetSerialId(L->SerialId());
  if (flags & kMergeKeepAttributes) {
    merged->AssignAttributes(*L);
  } else {
    // Density is needed in either branch, since the opacity and the alpha scaling below read it
    // from the copy.
    merged->Name = L->Name;
    merged->Density = L->Density;
  }

  const TPoint place{upperBounds.l - uni.l, upperBounds.t - uni.t};
  const TRectXYWH source{0, 0, U->Pixels->Width(), U->Pixels->Height()};
  uint8_t opacity = U->Density;
  // This must come before the copy's density becomes 255, or the group's density would be lost.
  // Densities 200 and 128 give an opacity of 100.
  if (merged->LinkLevel() < U->LinkLevel())
    opacity = static_cast<uint8_t>(MulDiv255(U->Density, merged->Density));

  if (merged->Density != 255 && !ScaleLayerAlpha(*merged, merged->Density)) return false;
  merged->Density = 255;

  // An upper layer of no opacity leaves the lower pixels as they are.
  if (opacity != 0) {
    const bool ok = mode == 0 ? MergeByRowRoutine(*merged, *U, place, source, opacity)
                              : MergeWithDescriptor(*merged, *U, place, flags, source, opacity);
    if (!ok) return false;
  }

  merged->Pixels->CompactTiles();
  merged->UpdateThumbnail();
  // The index was checked and the copy exists, so this cannot fail. Without oldLower the former
  // layer is freed on return, and pointers to it held elsewhere become invalid.
  std::unique_ptr<CLayerData> old = ReplaceLayer(lower, std::move(merged));
  if (oldLower != nullptr) *oldLower = std::move(old);
  return true;
}

}  // namespace kp
