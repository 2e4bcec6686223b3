// The program's own layered image file (".kpi"): canvas, resolution and
// background, every layer with its attributes and tiled pixels, the masks, a
// thumbnail and the event record, as a sequence of chunks (chunk_io.h):
//
//   1. header "KPIM" (56 bytes);
//   2. thumbnail "KTNL" (image_chunks.h) when asked;
//   3. for each layer from the bottom: "KLYR" and its tile runs "KBIM"
//      (tile_runs.h);
//   4. masks "KMSK" with their runs "KBMK" (image_chunks.h);
//   5. the event section "KEVP" with its blocks "KBEV" (event_sections.h).
//
// Header "KPIM": 4 size 48; 8 canvas width, 12 height (int32); 16 format
// version 1; 20 major 4, 22 minor 55; 24 flags; 28 background colour
// 0x00RRGGBB; 32 current layer (flag 0x100); 34 current mask (0x200); 36
// resolution in dpi; 38 zero; 40 layer count, 42 layer name counter
// (0x100); 44 mask count, 46 mask name counter (0x200); 48 zero, 8 bytes.
//
// Layer chunk "KLYR": 4 size = 72 + name area, then the 72-byte layer
// attribute record (document/layer_attr.h) and the name.
//
// Saving writes a temporary file beside the target and puts it in place
// only when every part asked for was written: a save that loses any part
// returns false and leaves the file that was there. Inside the new file a
// part that fails is cut out again, so the file never holds half a layer.
#pragma once

#include <cstdint>
#include <string>

#include "files/chunk_io.h"
#include "raster/bytestream.h"

namespace kp {

class TPaper;
class CLayerData;

// What SaveImageFile writes.
inline constexpr uint32_t kSaveLayers = 0x1, kSaveMasks = 0x2, kSaveThumbnail = 0x4,
                          kSaveEvents = 0x8;
// Header flags the writer adds from the document.
inline constexpr uint32_t kHeaderOutlineShown = 0x10, kHeaderSelectionInUse = 0x20,
                          kHeaderNoBackground = 0x40, kHeaderPattern = 0x80,
                          kHeaderLayerFields = 0x100, kHeaderMaskFields = 0x200;

inline constexpr uint32_t kImageHeaderSize = 56;
inline constexpr uint32_t kImageFormatVersion = 1;
inline constexpr int32_t kMaxCanvasSide = 10000;
inline constexpr uint32_t kLayerHeadSize = 80;

struct TImageFileHeader {
  int32_t Width = 0, Height = 0;
  uint32_t Version = kImageFormatVersion;
  uint16_t Major = kProgramMajor, Minor = kProgramMinor;
  uint32_t Flags = 0;
  uint32_t Background = 0xFFFFFF;
  uint16_t CurrentLayer = 0, CurrentMask = 0;
  uint16_t Resolution = 0;
  uint16_t LayerCount = 0, LayerNameCounter = 0;
  uint16_t MaskCount = 0, MaskNameCounter = 0;
};

// flags: kSave* bits. True only when every part asked for was written and
// the file was put in place.
bool SaveImageFile(const std::string& path, TPaper& paper, uint32_t flags);
// The same into a stream at its position (the caller keeps or drops it).
bool SaveImageStream(TStream& stream, TPaper& paper, uint32_t flags, const std::string& name);

// Reads a layered image file into the document: the result code of the
// header (0 success); failed chunks are skipped with their warnings and do
// not change it. The document window composes and shows the document after
// the load (the canvas image still holds the empty canvas).
uint8_t LoadImageFile(const std::string& path, TPaper& paper);
uint8_t LoadImageStream(TStream& stream, TPaper& paper, const std::string& name);

// Makes a loaded document's layer current without filling the work image:
// the operation that first needs the work image loads it (at the size of the
// layer it then holds), so that opening a file never takes memory by the
// size a layer claims, only by the tiles the file holds. The PSD import
// ends the same way.
void SelectLoadedLayer(TPaper& paper, int32_t index);

uint8_t WriteImageHeader(TStream& stream, TPaper& paper, uint32_t flags);
// Short read 9, wrong magic 16, size other than 48 17, version above 1 12,
// a side outside 1..10000 13.
uint8_t ReadImageHeader(TStream& stream, TImageFileHeader& header);

// The layer chunk's head and name; with size given only reports the bytes
// they take (80 + name area) and writes nothing.
uint8_t WriteLayerChunk(TStream& stream, const CLayerData& layer, uint32_t* size = nullptr);
// The layer chunk and its tile runs; with a progress, 48 when a cancel was
// asked between runs.
uint8_t WriteLayer(TStream& stream, const CLayerData& layer, TProgressSink progress = nullptr);
// WriteLayer; on failure or an exception (3) the stream is cut back to where
// the layer began.
uint8_t WriteLayerSafe(TStream& stream, const CLayerData& layer, TProgressSink progress = nullptr);
// Reads a layer chunk whose magic and size were read already, with its
// runs, into a new layer of the document.
uint8_t ReadLayerChunk(TStream& stream, TPaper& paper, uint32_t chunkSize, TProgressSink progress);

// The chunk loop of the reader, from the position to the end of the stream;
// the code of the last chunk handled.
uint8_t ReadImageChunks(TStream& stream, TPaper& paper, TProgressSink progress);

}  // namespace kp
