#include "files/psd_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "document/document_builder.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "files/chunk_io.h"
#include "files/layered_file.h"
#include "files/psd_reader.h"
#include "files/psd_writer.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/prompter.h"
#include "raster/scaleimage.h"
#include "raster/ttc.h"
#include "raster/texts.h"

namespace kp {
namespace {

constexpr int32_t kPsdThumbnailEdge = 128;
// Masks past this many are not written (the merged image's channels stop at
// 24).
constexpr int32_t kPsdMostChannels = 24;

// The byte of a 0xAARRGGBB pixel that holds a layer channel's id; −1 for
// ids no layer byte takes.
int32_t PixelByteOfId(int16_t id) {
  switch (id) {
    case kPsdChannelTransparency: return 3;
    case kPsdChannelRed: return 2;
    case kPsdChannelGreen: return 1;
    case kPsdChannelBlue: return 0;
    default: return -1;
  }
}

// ---- loading ------------------------------------------------------------------------

struct TLoadContext {
  CPsdReader& reader;
  TPaper& paper;
  TFileProgress& progress;
  TPsdDocumentRecord document;
  // The planes of the last layer read, per pixel byte, handed to the next
  // layer's channels to fill again (a fresh plane of a large layer costs
  // its pages faulted in once more).
  TPsdChannelRequest spare[4];
};

// Planes of w × h bytes (rows top-down) into the bytes of the pixels of a
// block's rectangle at (x, y), tile by tile: planes[b] goes into byte b (0
// blue .. 3 alpha); a null plane leaves its byte. False when a tile could
// not be had (the warning shows once).
bool WritePlanes(CBlockVMTC& block, int32_t x, int32_t y, int32_t w, int32_t h,
                 const uint8_t* const planes[4]) {
  if (w <= 0 || h <= 0) return true;
  CBlockImage::TOperation operation(block);
  const bool all = planes[0] && planes[1] && planes[2] && planes[3];
  for (int32_t row = y >> kLayerTileShift; row <= (y + h - 1) >> kLayerTileShift; ++row)
    for (int32_t column = x >> kLayerTileShift; column <= (x + w - 1) >> kLayerTileShift; ++column) {
      TBlockTile* tile = block.GetTile(column, row, true);
      if (!tile || !tile->Allocated()) continue;
      const TRectXYWH v = block.TileVisibleRect(*tile);
      const int32_t left = std::max(x, v.x), right = std::min(x + w, v.x + v.w);
      const int32_t top = std::max(y, v.y), bottom = std::min(y + h, v.y + v.h);
      for (int32_t py = top; py < bottom; ++py) {
        // Tile memory holds the whole tile, rows top-down.
        uint32_t* target = reinterpret_cast<uint32_t*>(tile->Data()) +
                           uint64_t(py - v.y) * uint64_t(block.TileWidth()) + uint64_t(left - v.x);
        const uint64_t at = uint64_t(py - y) * uint64_t(w) + uint64_t(left - x);
        const int32_t n = right - left;
        if (all) {
          const uint8_t *b = planes[0] + at, *g = planes[1] + at, *r = planes[2] + at, *a = planes[3] + at;
          for (int32_t k = 0; k < n; ++k)
            target[k] = uint32_t{a[k]} << 24 | uint32_t{r[k]} << 16 | uint32_t{g[k]} << 8 | b[k];
          continue;
        }
        auto* bytes = reinterpret_cast<uint8_t*>(target);
        for (int32_t c = 0; c < 4; ++c)
          if (planes[c])
            for (int32_t k = 0; k < n; ++k) bytes[4 * k + c] = planes[c][at + uint64_t(k)];
      }
    }
  return !operation.Failed();
}

std::string DefaultLayerName(int32_t index, int32_t id) {
  if (index == 0) return FormatText(id < 0 ? "(*%s)" : "(%s)", {Text(TextId::WordBackground)});
  return id < 0 ? FormatText("(*%s %d)", {Text(TextId::WordLayer), index}) : FormatText("(%s %d)", {Text(TextId::WordLayer), id});
}

uint8_t ReadLayer(TLoadContext& context, int32_t i) {
  TPaper& paper = context.paper;
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  TPsdLayerRecord record;
  if (!context.reader.LayerRecord(i, record)) return prNoLayer;
  const int64_t canvasW = state.CanvasWidth(), canvasH = state.CanvasHeight();
  // The block covers the canvas and the layer's rectangle; the rectangle
  // comes from the file, so the union is taken in 64 bits and must fit a
  // tiled image.
  const int64_t w = int64_t{record.Right} - record.Left, h = int64_t{record.Bottom} - record.Top;
  if (w < 0 || h < 0) return frLayerInsert;
  const bool empty = w == 0 || h == 0;
  const int64_t left = empty ? 0 : std::min<int64_t>(record.Left, 0);
  const int64_t top = empty ? 0 : std::min<int64_t>(record.Top, 0);
  const int64_t right = empty ? canvasW : std::max<int64_t>(record.Right, canvasW);
  const int64_t bottom = empty ? canvasH : std::max<int64_t>(record.Bottom, canvasH);
  if (right - left > kMaxTiledImageSide || bottom - top > kMaxTiledImageSide ||
      !state.LayerManager().CanAdd())
    return frLayerInsert;

  const bool dissolve = IsPsdKey(record.BlendKey, kPsdDissolveKey);
  const uint32_t row = dissolve || record.BlendRow >= kBlendModeCount ? 3 : record.BlendRow;
  const int32_t index =
      builder.InsertLayer(i, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top),
                        row, dissolve ? 255 : record.Opacity, !(record.Flags & kPsdLayerHidden));
  if (index < 0) return frLayerInsert;
  CLayerData& layer = *state.LayerAt(index);
  layer.WindowX = static_cast<int32_t>(-left);
  layer.WindowY = static_cast<int32_t>(-top);
  layer.WindowWidth = state.CanvasWidth();
  layer.WindowHeight = state.CanvasHeight();
  layer.ProtectAlpha = (record.Flags & kPsdLayerProtected) ? 1 : 0;
  if (dissolve) {
    layer.Dither = 1;
    layer.DitherDensity = record.Opacity;
  }
  // Pixel data marked as not part of the picture.
  if ((record.Flags & (kPsdLayerBit4Valid | kPsdLayerIrrelevant)) ==
      (kPsdLayerBit4Valid | kPsdLayerIrrelevant))
    layer.Visible = 0;
  if (record.NameToUse)
    layer.Name = *record.NameToUse;
  else if (!PsdRecordName(record).empty())
    layer.Name = CodePageToUtf8(PsdRecordName(record));
  else
    layer.Name = DefaultLayerName(i, record.Id);
  context.progress.Detail(FormatText(TextId::LoadingDetail, {layer.Name.c_str()}));

  // The rectangle's place in the block.
  const int32_t x = empty ? 0 : static_cast<int32_t>(record.Left - left);
  const int32_t y = empty ? 0 : static_cast<int32_t>(record.Top - top);
  // The channels are read first and then written together, tile by tile.
  const bool gray = context.document.ColorMode == kPsdModeGray;
  bool anyChannel = false, transparency = false, tilesOk = true;
  TPsdChannelRequest channels[4];
  for (int32_t k = 0; k < record.ChannelCount; ++k) {
    // The layer made so far goes with the document the Cancel discards.
    if (context.progress.CancelAsked()) return frCancelled;
    int16_t id;
    if (!context.reader.LayerChannelId(i, k, id)) continue;
    const int32_t byte = PixelByteOfId(id);
    // Other ids (the user masks) are not used; grayscale has one colour.
    if (byte < 0 || (gray && id != kPsdChannelRed && id != kPsdChannelTransparency)) continue;
    TPsdChannelRequest channel;
    channel.Layer = i;
    channel.Channel = k;
    channel.Bytes = std::move(context.spare[byte].Bytes);
    channel.Capacity = std::exchange(context.spare[byte].Capacity, 0);
    // A failed channel is skipped; so is one of another size (the rows of
    // a bitmap's layers are bits).
    if (!context.reader.LayerChannel(channel) || channel.RowBytes != w || channel.Rows != h) {
      context.spare[byte] = std::move(channel);
      continue;
    }
    anyChannel = true;
    if (id == kPsdChannelTransparency) transparency = true;
    channels[byte] = std::move(channel);
  }
  // Tiles are made only for bytes that were read: a rectangle the channels
  // cannot fill (the file claims it, its data is a few bytes) writes nothing,
  // so its tiles stay uniform whatever its size.
  if (!empty && anyChannel) {
    const uint8_t* planes[4] = {channels[0].Bytes.get(), channels[1].Bytes.get(),
                                channels[2].Bytes.get(), channels[3].Bytes.get()};
    if (gray) planes[0] = planes[1] = planes[2];  // the gray channel stands in the red's place
    tilesOk &= WritePlanes(*layer.Pixels, x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), planes);
  }
  for (int32_t b = 0; b < 4; ++b)
    if (channels[b].Bytes) context.spare[b] = std::move(channels[b]);
  if (!transparency && !empty)
    tilesOk &= layer.Pixels->SetAlphaRect({x, y, static_cast<int32_t>(w), static_cast<int32_t>(h)}, 255);
  layer.Pixels->CompactTiles();
  builder.ResizeLayerThumbnail(index);
  picture.UpdateLayerThumbnail(index);
  if (!anyChannel) return prNoLayer;
  return tilesOk ? uint8_t{frOk} : uint8_t{frTileUnavailable};
}

uint8_t ReadMergedImage(TLoadContext& context) {
  TPaper& paper = context.paper;
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  const TPsdDocumentRecord& d = context.document;
  const int32_t mode = d.ColorMode;
  if (mode != kPsdModeGray && mode != kPsdModeRgb && mode != kPsdModeBitmap) return frUnsupportedKind;
  const int32_t index = builder.InsertCanvasLayer(0, RowIndex(TBlendRow::brStandard), 255, true);
  if (index < 0) return frLayerInsert;
  CLayerData& layer = *state.LayerAt(index);
  CBlockVMTC& block = *layer.Pixels;
  bool anyChannel = false, tilesOk = true;
  TPsdChannelRequest channels[3];
  for (int32_t j = 0; j < std::min(d.ImageChannels, 3); ++j) {
    TPsdChannelRequest& channel = channels[j];
    channel.Channel = j;
    if (!context.reader.MergedChannel(channel)) continue;
    anyChannel = true;
    if (mode == kPsdModeBitmap) {
      CBlockImage::TOperation operation(block);
      for (int32_t row = 0; row < channel.Rows; ++row)
        block.WriteBitRow(0, row, channel.RowBytes,
                          channel.Bytes.get() + uint64_t(row) * uint64_t(channel.RowBytes));
      tilesOk &= !operation.Failed();
    }
  }
  if (mode != kPsdModeBitmap) {
    // Red, green and blue (grayscale: the one channel for all three).
    const uint8_t* planes[4] = {channels[2].Bytes.get(), channels[1].Bytes.get(),
                                channels[0].Bytes.get(), nullptr};
    if (mode == kPsdModeGray) planes[0] = planes[1] = planes[2];
    tilesOk &= WritePlanes(block, 0, 0, state.CanvasWidth(), state.CanvasHeight(), planes);
  }
  if (!anyChannel) return prNoMergedChannel;
  tilesOk &= block.SetAlphaRect({0, 0, state.CanvasWidth(), state.CanvasHeight()}, 255);
  layer.Name = FormatText("(%s)", {Text(TextId::WordBackground)});
  block.CompactTiles();
  builder.ResizeLayerThumbnail(index);
  picture.UpdateLayerThumbnail(index);
  return tilesOk ? uint8_t{frOk} : uint8_t{frTileUnavailable};
}

// The names of resource 1006: Pascal strings one after the other.
std::vector<std::string> AlphaNames(CPsdReader& reader) {
  std::vector<std::string> names;
  const int64_t length = reader.Resource(kPsdAlphaNames, nullptr, 0);
  if (length <= 0) return names;
  std::string bytes(static_cast<size_t>(length), '\0');
  if (reader.Resource(kPsdAlphaNames, bytes.data(), length) != length) return names;
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = static_cast<uint8_t>(bytes[at]);
    if (n > bytes.size() - at - 1) break;
    names.push_back(bytes.substr(at + 1, n));
    at += 1 + n;
  }
  return names;
}

uint8_t ReadAlphaChannels(TLoadContext& context) {
  TPaper& paper = context.paper;
  const TPaperState& state = TPaperState::Of(paper);
  const TPsdDocumentRecord& d = context.document;
  CMaskMngr& masks = TPaperState::Of(paper).MaskManager();
  const std::vector<std::string> names = AlphaNames(context.reader);
  size_t nameIndex = 0;
  int32_t made = 0;
  // One plane filled again by every channel.
  TPsdChannelRequest channel;
  for (int32_t c = d.ImageChannels; c < d.AllChannels; ++c) {
    if (context.progress.CancelAsked()) return frCancelled;
    const std::string stored = nameIndex < names.size() ? names[nameIndex] : std::string();
    ++nameIndex;
    // The merged image's transparency directly follows its colours.
    if (d.HasTransparency && c == d.ImageChannels) continue;
    channel.Channel = c;
    if (!context.reader.MergedChannel(channel) || channel.RowBytes != state.CanvasWidth() ||
        channel.Rows != state.CanvasHeight())
      continue;
    std::unique_ptr<CMaskData> mask;
    try {
      mask = std::make_unique<CMaskData>(masks.Count(), state.CanvasWidth(), state.CanvasHeight(),
                                         masks.ThumbEdge);
    } catch (const std::bad_alloc&) {
      return frMaskCreate;
    }
    if (!mask->HasMask()) return frMaskCreate;
    {
      CBlockImage::TOperation operation(*mask->Channel);
      for (int32_t row = 0; row < channel.Rows; ++row)
        mask->Channel->WriteRow(0, row, channel.RowBytes,
                                channel.Bytes.get() + uint64_t(row) * uint64_t(channel.RowBytes));
      if (operation.Failed()) return frChannelTileUnavailable;
    }
    mask->Name = stored.empty() ? FormatText("(%s %d)", {Text(TextId::WordMask), masks.Count() + 1})
                                : CodePageToUtf8(stored);
    context.progress.Detail(FormatText(TextId::LoadingDetail, {mask->Name.c_str()}));
    mask->Channel->CompactTiles();
    CMaskData* added = mask.get();
    if (masks.InsertMask(masks.Count(), std::move(mask)) < 0) return frMaskInsert;
    masks.Renumber();
    masks.UpdateThumbnail(added);
    ++made;
    context.progress.Step();
  }
  return made > 0 ? uint8_t{frOk} : uint8_t{prNoMask};
}

// The reader met a compression it does not take: its number, for the
// messages of what could not be read.
std::string UnknownCompressionText(const CPsdReader& reader) {
  if (!reader.UnknownCompression()) return {};
  return UnsupportedContentText({TUnsupportedContent::TWhat::Compression, "PSD", *reader.UnknownCompression()});
}

// Layers or masks lost: the warning, with the compression the reader did
// not take when it met one (then in place of the code).
void WarnPartErrors(const CPsdReader& reader, TextId part, uint8_t code) {
  const std::string why = UnknownCompressionText(reader);
  if (why.empty())
    ShowWarning(FormatText(TextId::PartErrorsFound, {Text(part), code}));
  else
    ShowWarning(FormatText(TextId::PartErrorsFoundBecause, {Text(part), why}));
}

// What the file holds that is not read, for the message that refuses it:
// a colour mode other than grey, RGB and bitmap, or a depth other than 8
// bits a channel (1 for a bitmap).
TUnsupportedContent UnsupportedKindOf(const TPsdDocumentRecord& d) {
  using TWhat = TUnsupportedContent::TWhat;
  if (d.ColorMode != kPsdModeGray && d.ColorMode != kPsdModeRgb && d.ColorMode != kPsdModeBitmap)
    return {TWhat::ColourMode, "PSD", d.ColorMode};  // other modes keep the file's number
  return {TWhat::ChannelDepth, "PSD", d.ImageChannels > 0 ? d.BitsPerPixel / d.ImageChannels : d.BitsPerPixel};
}

uint8_t LoadFromReader(CPsdReader& reader, TPaper& paper, const std::string& name,
                       TUnsupportedContent* unsupported) {
  TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  IDocumentHistory& history = IDocumentHistory::Of(paper);
  TFileProgress progress(1, FormatText(TextId::LoadingTitle, {Text(TextId::WordImage), FileNameOf(name).c_str()}));
  TLoadContext context{reader, paper, progress, {}, {}};
  if (!reader.IsValid()) return prNotPsd;
  TPsdDocumentRecord& d = context.document;
  if (!reader.DocumentRecord(d)) return prNoDocument;
  const bool eightBits = (d.ColorMode == kPsdModeGray || d.ColorMode == kPsdModeRgb) &&
                         d.ImageChannels > 0 && d.BitsPerPixel == 8 * d.ImageChannels;
  const bool bitmap = d.ColorMode == kPsdModeBitmap && d.BitsPerPixel == 1;
  if (!eightBits && !bitmap) {
    if (unsupported) *unsupported = UnsupportedKindOf(d);
    return frUnsupportedKind;
  }
  const int32_t alphas =
      std::max(0, d.AllChannels - d.ImageChannels - (d.HasTransparency ? 1 : 0));
  progress.SetMaximum(std::max(d.LayerCount, 1) + alphas);

  // A new transparent canvas without background; what was there before,
  // its history included, goes.
  CMaskMngr& masks = state.MaskManager();
  history.ClearAllUndo();
  if (!builder.NewCanvas(name, work.FlowImage(), d.Width, d.Height, d.ResolutionX, true, true))
    return frOutOfMemory;
  builder.RemoveLayer(0);
  masks.Clear();

  int32_t layersRead = 0;
  uint8_t code = frOk;
  if (d.LayerCount == 0) {
    progress.Detail(FormatText(TextId::LoadingDetail, {Text(TextId::WordImage)}));
    code = ReadMergedImage(context);
    if (code == frOk) ++layersRead;
    progress.Step();
  } else {
    progress.Detail(FormatText(TextId::LoadingDetail, {Text(TextId::WordLayer)}));
    // Every lost layer is reported: the warning carries the code of the
    // last layer that failed, wherever it stands.
    for (int32_t i = 0; i < d.LayerCount; ++i) {
      if (progress.CancelAsked()) return frCancelled;
      const uint8_t layerCode = ReadLayer(context, i);
      if (layerCode == frOk)
        ++layersRead;
      else
        code = layerCode;
      progress.Step();
    }
  }
  if (progress.CancelAsked()) return frCancelled;
  if (code != frOk) WarnPartErrors(reader, TextId::WordLayer, code);
  // A document keeps at least one layer, even when none could be read.
  if (state.LayerCount() == 0) {
    const int32_t index = builder.InsertCanvasLayer(0, RowIndex(TBlendRow::brStandard), 255, true);
    if (index < 0) return frOutOfMemory;
    state.LayerManager().NameLayer(index, 1);
  }

  CLayerMngr& layers = state.LayerManager();
  const int32_t current =
      state.IsValidLayerIndex(d.CurrentLayer) ? d.CurrentLayer : state.CurrentLayerIndex();
  // (Not below 0: a document from the merged image alone has no layer count.)
  layers.NameCounter = d.LayerCounter >= 1 ? d.LayerCounter - 1 : std::max(d.LayerCount - 1, 0);

  if (alphas > 0) {
    progress.Detail(FormatText(TextId::LoadingDetail, {Text(TextId::WordChannel)}));
    const uint8_t maskCode = ReadAlphaChannels(context);
    if (maskCode == frCancelled || progress.CancelAsked()) return frCancelled;
    if (maskCode != frOk) WarnPartErrors(reader, TextId::WordMask, maskCode);
  }
  if (masks.Count() == 0) {
    masks.SetNameCounter(0);
    masks.SetCurrent(masks.NewMask(0));
  } else {
    masks.SetNameCounter(masks.Count());
    masks.SetCurrent(masks.NewMask(masks.Count()));
  }
  state.SelectionOutlineShown = 1;
  state.SelectionEnabled = 1;
  masks.BuildOutline({state.CanvasWidth(), state.CanvasHeight()}, -1);
  SelectLoadedLayer(paper, state.IsValidLayerIndex(current) ? current : state.LastLayerIndex());
  if (layersRead > 0) return frOk;
  if (unsupported && reader.UnknownCompression())
    *unsupported = {TUnsupportedContent::TWhat::Compression, "PSD", *reader.UnknownCompression()};
  return prNoLayer;
}

// ---- saving -------------------------------------------------------------------------

// The bytes of one pixel byte of a whole block, rows top-down, without
// giving tiles memory (a tile without memory gives its uniform value).
void ReadBlockPlane(const CBlockVMTC& block, int32_t byte, uint8_t* plane) {
  const uint64_t width = static_cast<uint64_t>(block.Width());
  for (int32_t row = 0; row < block.TilesDown(); ++row)
    for (int32_t column = 0; column < block.TilesAcross(); ++column) {
      const TBlockTile* tile = block.GetTile(column, row);
      if (!tile) continue;
      const TRectXYWH v = block.TileVisibleRect(*tile);
      for (int32_t y = 0; y < v.h; ++y) {
        uint8_t* target = plane + uint64_t(v.y + y) * width + uint64_t(v.x);
        if (!tile->Allocated()) {
          std::memset(target, static_cast<uint8_t>(tile->Uniform >> (8 * byte)), static_cast<size_t>(v.w));
          continue;
        }
        // Tile memory holds the whole tile, rows top-down.
        const uint8_t* source = tile->Data() + uint64_t(y) * uint64_t(block.TileWidth()) * 4 + byte;
        for (int32_t x = 0; x < v.w; ++x) target[x] = source[4 * x];
      }
    }
}

// The canvas-sized plane of a mask: its values where its channel covers the
// canvas, zeros elsewhere (the plane is cleared first).
void ReadMaskPlane(const CMaskData& mask, int32_t canvasW, int32_t canvasH, uint8_t* plane) {
  std::memset(plane, 0, uint64_t(canvasW) * uint64_t(canvasH));
  if (!mask.HasMask()) return;
  const CBlockVCH& channel = *mask.Channel;
  for (int32_t row = 0; row < channel.TilesDown(); ++row)
    for (int32_t column = 0; column < channel.TilesAcross(); ++column) {
      const TBlockTile* tile = channel.GetTile(column, row);
      if (!tile) continue;
      const TRectXYWH v = channel.TileVisibleRect(*tile);
      // Channel (x, y) lies at canvas (x − OffsetX, y − OffsetY).
      const int64_t x0 = int64_t{v.x} - mask.OffsetX;
      const int64_t from = std::max<int64_t>(0, -x0);
      const int64_t to = std::min<int64_t>(v.w, canvasW - x0);
      if (from >= to) continue;
      for (int32_t y = 0; y < v.h; ++y) {
        const int64_t canvasY = int64_t{v.y} + y - mask.OffsetY;
        if (canvasY < 0 || canvasY >= canvasH) continue;
        uint8_t* target = plane + uint64_t(canvasY) * uint64_t(canvasW) + uint64_t(x0 + from);
        if (!tile->Allocated())
          std::memset(target, static_cast<uint8_t>(tile->Uniform), static_cast<size_t>(to - from));
        else
          std::memcpy(target, tile->Data() + uint64_t(y) * uint64_t(channel.TileWidth()) + uint64_t(from),
                      static_cast<size_t>(to - from));
      }
    }
}

// The document's answers to the writer.
class TPsdDocumentSource final : public IPsdWriterSource {
 public:
  TPsdDocumentSource(TPaper& paper, TFileProgress& progress)
      : state_(TPaperState::Of(paper)), progress_(progress) {}

  // The canvas fitted into 128 × 128, its width a multiple of 4, white
  // under the composite image, rows bottom-up as bitmaps have them.
  bool PrepareThumbnail() {
    const TRasterSize size = PsdThumbnailSize(state_.CanvasWidth(), state_.CanvasHeight());
    thumbnail_ = std::make_unique<TMTC>(size);
    if (!thumbnail_->IsValid() || !ScaleImageTo(*thumbnail_, state_.CanvasImage(), true, 0xFFFFFFFF))
      return false;
    thumbnail_->FlipVertical();
    FillBitmapHeader32(header_, 0, size.Width, size.Height);
    return true;
  }

  bool LayerRecord(TPsdLayerRecord& record) override {
    const CLayerData* layer = state_.LayerAt(record.Index);
    if (!layer || !layer->Pixels) return false;
    record.Id = layer->SerialId() + 1;
    record.ChannelCount = 4;
    TRectLTRB bounds;
    layer->BlockBounds(bounds);
    record.Left = bounds.l;
    record.Top = bounds.t;
    record.Right = bounds.r;
    record.Bottom = bounds.b;
    record.BlendRow = static_cast<uint16_t>(RowIndex(layer->BlendRow()));
    if (layer->Dither) std::memcpy(record.BlendKey, kPsdDissolveKey, 4);
    record.Opacity = layer->Dither ? layer->DitherDensity : layer->Density;
    record.Flags = kPsdLayerBit4Valid | (layer->Visible ? 0 : kPsdLayerHidden) |
                   (layer->ProtectAlpha ? kPsdLayerProtected : 0);
    SetPsdRecordName(record, Utf8ToCodePage(layer->Name));
    record.NameToUse = layer->Name;
    return true;
  }

  bool ChannelId(int32_t channel, int16_t& id) override {
    static constexpr int16_t kIds[4] = {kPsdChannelTransparency, kPsdChannelRed, kPsdChannelGreen,
                                        kPsdChannelBlue};
    if (channel < 0 || channel > 3) return false;
    id = kIds[channel];
    return true;
  }

  bool AlphaChannel(TPsdAlphaRecord& record) override {
    const CMaskData* mask = state_.MaskAt(record.Channel - 3);
    if (!mask) return false;
    record.Id = kPsdChannelTransparency;
    record.Name = mask->Name;
    return true;
  }

  bool LayerChannelData(TPsdChannelData& data) override {
    if (progress_.CancelAsked()) return false;
    const CLayerData* layer = state_.LayerAt(data.Layer);
    const int32_t byte = PixelByteOfId(data.Id);
    if (!layer || !layer->Pixels || byte < 0) return false;
    const CBlockVMTC& block = *layer->Pixels;
    if (data.Width != block.Width() || data.Height != block.Height()) return false;
    const uint64_t bytes = uint64_t(data.Width) * uint64_t(data.Height);
    if (!Reserve(bytes)) return false;
    progress_.Detail(FormatText(TextId::SavingDetail, {layer->Name.c_str()}));
    ReadBlockPlane(block, byte, buffer_.get());
    if (data.Id == kPsdChannelRed) progress_.Step();
    data.Bytes = buffer_.get();
    data.Length = bytes;
    return true;
  }

  bool MergedChannelData(TPsdChannelData& data) override {
    if (progress_.CancelAsked()) return false;
    const int32_t w = state_.CanvasWidth(), h = state_.CanvasHeight();
    if (data.Width != w || data.Height != h || data.Channel < 0) return false;
    const uint64_t bytes = uint64_t(w) * uint64_t(h);
    if (!Reserve(bytes)) return false;
    uint8_t* plane = buffer_.get();
    if (data.Channel < 3) {
      const TTC& canvas = state_.CanvasImage();
      if (canvas.Width != w || canvas.Height != h) return false;
      const int32_t byte = 2 - data.Channel;
      for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(canvas.PixelAddress(0, y)) + byte;
        uint8_t* target = plane + uint64_t(y) * uint64_t(w);
        for (int32_t x = 0; x < w; ++x) target[x] = row[4 * x];
      }
    } else {
      const CMaskData* mask = state_.MaskAt(data.Channel - 3);
      if (!mask) return false;
      progress_.Detail(FormatText(TextId::SavingDetail, {mask->Name.c_str()}));
      ReadMaskPlane(*mask, w, h, plane);
      progress_.Step();
    }
    data.Bytes = plane;
    data.Length = bytes;
    return true;
  }

  // A Cancel that came with the last channel cancels too: the window went
  // at the click.
  bool KeepWritten() override { return !progress_.CancelAsked(); }

  bool Thumbnail(TBitmapInfoHeader& header, const uint8_t*& bits) override {
    if (!thumbnail_ || !thumbnail_->IsValid()) return false;
    header = header_;
    bits = thumbnail_->Bits;
    return true;
  }

 private:
  bool Reserve(uint64_t bytes) {
    if (bytes <= bufferSize_ && buffer_) return true;
    buffer_.reset();
    bufferSize_ = 0;
    buffer_ = GuardedAllocArray<uint8_t>(std::max<uint64_t>(bytes, 1));
    if (!buffer_) return false;
    bufferSize_ = bytes;
    return true;
  }

  const TPaperState& state_;
  TFileProgress& progress_;
  std::unique_ptr<TMTC> thumbnail_;
  TBitmapInfoHeader header_;
  GuardedPtr<uint8_t> buffer_;
  uint64_t bufferSize_ = 0;
};

template <class WriteFn>
uint8_t SaveThroughWriter(TPaper& paper, int32_t compression, const std::string& name,
                          WriteFn write) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  const CMaskMngr& masks = state.MaskManager();
  const int32_t steps = state.LayerCount() + (masks.HasMasks() ? masks.Count() : 0);
  TFileProgress progress(steps, FormatText(TextId::SavingTitle, {Text(TextId::WordImage), FileNameOf(name).c_str()}));
  // The composite without the grid for the merged image and the thumbnail.
  const bool grid = state.GridVisible();
  if (grid) picture.CompositeAll(false);
  struct TGridBack {
    IDocumentPicture& picture;
    bool grid;
    ~TGridBack() {
      if (grid) picture.RedrawGrid();
    }
  } gridBack{picture, grid};

  TPsdDocumentSource source(paper, progress);
  if (!source.PrepareThumbnail()) return frOutOfMemory;
  TPsdDocumentRecord d;
  d.BitsPerPixel = 24;
  d.Width = state.CanvasWidth();
  d.Height = state.CanvasHeight();
  d.ResolutionX = d.ResolutionY = state.Resolution;
  d.ColorMode = kPsdModeRgb;
  d.ImageChannels = 3;
  d.AllChannels = std::min(3 + masks.LastNonEmpty() + 1, kPsdMostChannels);
  d.LayerCount = state.LayerCount();
  d.CurrentLayer = state.CurrentLayerIndex();
  d.LayerCounter = state.LayerManager().NameCounter + 1;
  d.HasTransparency = false;
  d.HasAlphaChannels = d.AllChannels > d.ImageChannels;

  CPsdWriter writer;
  uint8_t status = writer.SetDocument(d);
  if (status == psOk) status = writer.SetCompression(compression);
  if (status == psOk) status = write(writer, source);
  if (progress.Work().Cancelled()) return frCancelled;
  return PsdResultOfStatus(status);
}

}  // namespace

TRasterSize PsdThumbnailSize(int32_t canvasWidth, int32_t canvasHeight) {
  TRasterSize size{canvasWidth, canvasHeight};
  if (canvasWidth > kPsdThumbnailEdge || canvasHeight > kPsdThumbnailEdge) {
    TRectXYWH fitted{};
    FitSizeInBox(fitted, {kPsdThumbnailEdge, kPsdThumbnailEdge}, size);
    size = {fitted.w, fitted.h};
  }
  size.Width = (std::max(size.Width, 1) + 3) & ~3;
  size.Height = std::max(size.Height, 1);
  return size;
}

uint8_t LoadPsdStream(TStream& stream, TPaper& paper, const std::string& name,
                      TUnsupportedContent* unsupported) {
  try {
    CPsdReader reader;
    reader.Open(stream);
    return LoadFromReader(reader, paper, name, unsupported);
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t LoadPsdFile(const std::string& path, TPaper& paper, TUnsupportedContent* unsupported) {
  try {
    if (!FileExists(path)) return frFileMissing;
    CPsdReader reader;
    if (!reader.Open(path)) return prCannotOpen;
    return LoadFromReader(reader, paper, path, unsupported);
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t SavePsdStream(TStream& stream, TPaper& paper, int32_t compression, const std::string& name) {
  try {
    return SaveThroughWriter(paper, compression, name, [&stream](CPsdWriter& writer, TPsdDocumentSource& source) {
      return writer.Write(stream, source);
    });
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t SavePsdFile(const std::string& path, TPaper& paper, int32_t compression, bool overwrite) {
  try {
    if (!overwrite && FileExists(path)) return prFileExists;
    return SaveThroughWriter(paper, compression, path, [&path](CPsdWriter& writer, TPsdDocumentSource& source) {
      return writer.Write(path, source);
    });
  } catch (const std::exception&) {
    return frException;
  }
}

}  // namespace kp
