/*
 * Turns a file of an older image format into a new document: a 32-byte header, then layers of
 * run-length packed pixels, then an optional event part. ImportOlderImage holds the whole file in
 * memory and walks it with a reader and a byte offset that must advance together, since each part
 * begins where the one before it ended. ReadLayer unpacks a layer into a shared scratch image with
 * DecodeOlderLayerPixels, then copies it into the document. A layer that fails ends the walk, and
 * the layers made before it stay.
 */
#include "files/older_image.h"
#include "document/document_texts.h"

#include <algorithm>
#include <cstring>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/layer.h"
#include "document/layermngr.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "raster/blockvmtc.h"
#include "raster/bytestream.h"
#include "raster/dib.h"
#include "raster/layerblend.h"
#include "raster/mymemory.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

namespace {

constexpr int32_t kHeaderSize = 32;
constexpr int32_t kLayerHeadSize = 8;
constexpr int32_t kEventInitialSize = 65536;
// A first byte of 124 is a run of 124 pixels, while 125 announces 255 - 125 = 130 literal pixels.
constexpr uint8_t kRunLimit = 125;  // first bytes below: runs; from here: literals

struct THeader {
  int32_t layersAbsent = 0;
  int32_t width = 0, height = 0;
  uint32_t background = 0;
  int32_t layerCount = 0;
  uint8_t current = 0;
  uint8_t eventsInvalid = 0;
  uint32_t eventSize = 0;
};

bool ReadHeader(SpanReader& in, THeader& header) {
  uint8_t raw[kHeaderSize];
  if (!in.ReadExact(raw, kHeaderSize) || std::memcmp(raw, "QDB2", 4) != 0) return false;
  std::memcpy(&header.layersAbsent, raw + 4, 4);
  std::memcpy(&header.width, raw + 8, 4);
  std::memcpy(&header.height, raw + 12, 4);
  std::memcpy(&header.background, raw + 16, 4);
  // The byte holds the count less one: 0 means one layer, 255 means 256.
  header.layerCount = raw[20] + 1;
  header.current = raw[21];
  header.eventsInvalid = raw[22];
  std::memcpy(&header.eventSize, raw + 24, 4);
  // The sides are signed in the file; the earlier line made nothing larger.
  return header.width >= 1 && header.width <= kOlderImageMaxSide && header.height >= 1 &&
         header.height <= kOlderImageMaxSide;
}

// One layer: its head and packed pixels decoded into scratch, then a new
// layer at index i. False, with no layer made, when the bytes are short or
// damaged or the layer cannot be had.
bool ReadLayer(TPaper& paper, SpanReader& in, std::span<const uint8_t> file, size_t& offset,
               int32_t i, TMTC& scratch) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  uint8_t head[kLayerHeadSize];
  uint32_t packedSize;
  if (!in.ReadExact(head, kLayerHeadSize) || !in.ReadU32(packedSize)) return false;
  // Keeps pace with the reader, which has just given up 8 bytes of head and 4 of size; subspan
  // below works from this offset.
  offset += kLayerHeadSize + 4;
  // Must come before subspan, whose behaviour is undefined when the range passes the end of the
  // span.
  if (packedSize > in.Remaining()) return false;
  const std::span<const uint8_t> packed = file.subspan(offset, packedSize);
  in.SkipExact(packedSize);
  offset += packedSize;
  const uint32_t row = head[0];
  // An unknown blend mode counts as damage and is caught before a layer exists.
  if (BlendModeInfo(row) == nullptr) return false;
  // Scratch may still hold the previous layer. Success means that every pixel was overwritten, so
  // nothing carries over, and a partial decode leaves before a layer is made.
  if (!DecodeOlderLayerPixels(packed, scratch)) return false;
  if (builder.InsertLayer(i, scratch.Width, scratch.Height, row, head[1], head[2] != 0) != i)
    return false;
  TPaperState::Of(paper).LayerManager().NameLayer(i, 1);
  CLayerData& layer = *state.LayerAt(i);
  if (!work.WriteToLayer(layer, scratch, 0, 0, 255)) {
    // Takes the new layer out again, so that false still means no layer was added at i.
    builder.RemoveLayer(i);
    ReportOutOfMemory(&paper);
    return false;
  }
  layer.Pixels->CompactTiles();
  builder.MakeLayerOpaque(i, row);
  picture.UpdateLayerThumbnail(i);
  return true;
}

}  // namespace

bool DecodeOlderLayerPixels(std::span<const uint8_t> packed, TMTC& image) {
  if (!image.IsValid()) return false;
  const int64_t total = int64_t{image.Width} * image.Height;
  int64_t done = 0;
  // The first stored row is the bottom one.
  int32_t x = 0, y = image.Height - 1;
  uint32_t* row = PixelAddress32(image, 0, y);
  auto put = [&](uint32_t colour) {
    row[x] = colour;
    ++done;
    // A 2 by 2 image is filled in the order (0,1), (1,1), (0,0), (1,0). After the last pixel y is
    // 0 and the row must not move above the image; the pixel count then ends the decoding.
    if (++x == image.Width && y > 0) {
      x = 0;
      row = PixelAddress32(image, 0, --y);
    }
  };
  // Bytes 0x10, 0x20, 0x30 become 0x00102030; the top byte stays zero.
  auto rgb = [&packed](size_t at) {
    return (uint32_t{packed[at]} << 16) | (uint32_t{packed[at + 1]} << 8) | packed[at + 2];
  };
  size_t pos = 0;
  while (done < total) {
    if (pos >= packed.size()) return false;
    const uint8_t c = packed[pos++];
    // A run takes four bytes whatever its length: 3 and a colour paint three pixels, which may
    // cross into the next row. A length of 0 paints nothing but still uses up its bytes, so the
    // loop moves on.
    if (c < kRunLimit) {
      if (packed.size() - pos < 3) return false;
      // A run is cut at the pixel count.
      const int64_t count = std::min<int64_t>(c, total - done);
      for (int64_t k = 0; k < count; ++k) put(rgb(pos));
      pos += 3;
    } else {
      // A first byte of 253 gives two pixels from six bytes, and 255 gives none. The whole stretch
      // must be present even where the pixel count cuts it short.
      const size_t count = size_t(255 - c);
      if (packed.size() - pos < count * 3) return false;
      for (size_t k = 0; k < count && done < total; ++k) put(rgb(pos + k * 3));
      pos += count * 3;
    }
  }
  return true;
}

bool ImportOlderImageQDB(TPaper&) {
  ShowWarning(Text(TextId::NotImplementedWarning));
  return false;
}

bool ImportOlderImage(TPaper& paper, TFlowImage* flow, const std::string& path,
                      TEventPacket& packet) {
  TPaperState& state = TPaperState::Of(paper);
  IDocumentBuilder& builder = IDocumentBuilder::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  TMyMemory data(0);
  if (!data.LoadFromFile(path)) return false;
  // The span and the reader borrow this buffer, so data must stay alive and unchanged until the
  // events have been copied out.
  const std::span<const uint8_t> file(data.GetBuffer(), size_t(data.Size()));
  SpanReader in(file);
  THeader header;
  if (!ReadHeader(in, header)) {
    ShowWarning(Text(TextId::UnknownFormatWarning));
    return false;
  }
  size_t offset = kHeaderSize;

  TMTC scratch;
  // The scratch image is obtained before NewCanvas, so running out of memory here happens before
  // the new canvas is begun.
  if (header.layersAbsent == 0 && !scratch.Resize(header.width, header.height)) {
    ReportOutOfMemory(&paper);
    return false;
  }
  if (!builder.NewCanvas(path, flow, header.width, header.height, 0, false, false)) return false;
  builder.SetBackgroundColor(header.background);

  // Stays false for a file without layers, although its canvas is made and its events are still
  // read.
  bool result = false;
  bool layersWhole = true;
  if (header.layersAbsent == 0) {
    // The new canvas brings a layer of its own. It has to go first so that the file's layers take
    // the indices from 0, and the name counter starts over with them.
    builder.RemoveLayer(0);
    state.LayerManager().NameCounter = 0;
    for (int32_t i = 0; i < header.layerCount && layersWhole; ++i)
      layersWhole = ReadLayer(paper, in, file, offset, i, scratch);
    if (state.LayerCount() == 0) {
      // Never a document without a layer: the canvas's own one again.
      if (builder.InsertCanvasLayer(0, 0, 255, true) == 0) state.LayerManager().NameLayer(0, 1);
    }
    // The file's index may point to a layer that was not made; index 0 is used then.
    work.SelectLayer(flow, state.IsValidLayerIndex(header.current) ? header.current : 0);
    result = layersWhole;
  }
  state.EventOutputInvalid = header.eventsInvalid != 0 ? 1 : 0;

  packet.Clear();
  if (!layersWhole) {
    // Where the event part begins is unknown after a damaged layer.
    state.EventOutputInvalid = 1;
  } else if (header.eventSize > 0) {
    bool adopted = false, isProtected = false;
    // The offset now stands behind the last layer: two layers with 100 and 50 packed bytes give 32
    // + 112 + 62 = 206. Without layers the events start at 32, right after the header.
    if (header.eventSize <= in.Remaining()) {
      TMyMemory events(kEventInitialSize);
      TOlderExtent extent;
      adopted = events.WriteExact(file.data() + offset, header.eventSize) &&
                packet.ValidateAndAdopt(events, extent, isProtected);
    }
    if (adopted) {
      if (isProtected) state.Protected = 1;
      packet.StepBackOpcode();
    } else {
      // Reached when the size exceeds the rest of the file, the copy fails or the packet refuses
      // the data. The result is left as it is, since the layers alone decide it.
      ShowWarning(Text(TextId::BrokenEventPartWarning));
      packet.Clear();
      state.EventOutputInvalid = 1;
    }
  }
  return result;
}

}  // namespace kp
