// The older filter generation, which event playback still needs: records
// made by earlier versions of the program hold filters of kinds no menu
// creates any more (motion and zoom blur, sharpen, levels, brightness and
// contrast, hue and saturation, posterize, noise, mosaic; the first
// Gaussian, twirl, emboss, wave and custom sharpen), and grayscale is still
// a command.
//
// The kernels work on a layer directly: the layer's block is written, the
// backup (the block from before the run) is the source where neighbours
// are read, and the mask's value at each pixel is the coverage (255
// without a mask; 0 skips the pixel). Their area is the layer's block cut
// to the mask's content, and a clip when given.
//
// Each older filter runs through one function of the playback-entry shape:
// a backup slot (made and owned when empty), the kernel under the wait
// cursor through TPaper::RunRecorded (record, kernel, undo kind 6 with the
// backup), uniform tiles compacted where the filter asks, then the refresh.
// A missing layer gives false; a kernel that fails or throws leaves the
// layer as the backup had it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/command_context.h"
#include "raster/dib.h"
#include "raster/fixed_function.h"
#include "raster/geometry.h"

namespace kp {

class CBlockVMTC;
class CLayerData;
class CMaskData;
class TFlowImage;
class TPaper;
struct SFltContext;
struct SFltParamArray;
struct SFltFloor;

// ---- the pixel-matrix kernel ----

// Nine weights and a 3 × 3 neighbourhood (row by row, P4 the centre).
struct TPixelMatrix {
  float W[9] = {};
  uint32_t P[9] = {};
  void SetWeights(const float weights[9]);
  void SetPixels(const uint32_t pixels[9]);
  // Per byte trunc((W3·P1 + W4·P4 + W5·P7) / S), S = W3 + W4 + W5 (1 when
  // 0), clamped: only the middle weights and the middle column count.
  uint32_t Evaluate() const;
};

bool MatrixFilter3x3(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, const float weights[9]);
bool Flt4SharpOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask);        // 9, −1 around
bool Flt4SharpStrongOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask);  // 3, −1 around

// ---- the older kernels (false for an empty area, non-finite values) ----

// Taps from +distance to −distance along the angle (radians), two thirds
// of a pixel apart. A distance of 0 takes one tap at the pixel.
bool Flt4BlurMoveOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, bool keepAlpha,
                     float angle, float distance);
// Taps along the line through the centre, spread by the distance from it.
// Amount 0 or a one-pixel layer changes nothing (true).
bool Flt4BlurZoomOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, bool keepAlpha,
                     int32_t centreY, int32_t centreX, float amount);
// Seeded noise; transparent and uncovered pixels are skipped undrawn.
bool Flt4NoiseOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, TRectLTRB* clip,
                  uint32_t seed, bool gray, int32_t amount);
// Cells on multiples of the size; a clip is widened to whole cells (right
// and bottom inclusive). Cell size 1 or less gives false.
bool Flt4MosaicOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, TRectLTRB* clip,
                   bool keepAlpha, int32_t cell);
// The table filters: one curve for red, green and blue, over the pixels
// whose alpha is not 0.
bool Flt4LevelsOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t low, int32_t outHigh,
                   int32_t outLow, int32_t high, int32_t mid);
bool Flt4ContrastOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t contrast,
                     int32_t brightness);
bool Flt4HLSOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t hue, int32_t lightness,
                int32_t saturation);
bool Flt4GrayOld(CLayerData& layer, const CMaskData* mask);
// Levels outside 2..254 give false.
bool Flt4PosterOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t levels);
// The table of the older levels (exposed for its tests).
void LevelsOldTable(int32_t low, int32_t outHigh, int32_t outLow, int32_t high, int32_t mid, uint8_t table[256]);
void PosterOldTable(int32_t levels, uint8_t table[256]);

// ---- the first Gaussian, twirl, emboss, wave and custom sharpen ----

bool OldGaussKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float sigma);
bool OldTwirlKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float centreY,
                    float centreX, bool circle, float turns);
bool OldEmbossKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float distance,
                     float angle);
bool OldWaveKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float phase,
                   float verticalFrequency, float horizontalFrequency, float verticalAmplitude,
                   float horizontalAmplitude);
bool OldSharpCustomKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float amount);
// (1 − x)³ × 15.9 + 4.1.
double SharpCustomCentre(double amount);

// ---- the older filter functions ----

// One older run: the kernel over (backup, layer, mask), the event words
// recorded by their count (0, 2, 4 or 6), compaction when asked. A run
// that records a whole record instead (the lighting's extended record, the
// floor's) names it and its size in RecordParams / RecordSize.
// The kernel is held in place (a context kernel holds its own kernel), so
// that making a run allocates nothing.
using TOldFilterKernel =
    TFixedFunction<bool(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask), 192>;
struct TOldFilterRun {
  uint8_t Kind = 0;
  std::span<const uint32_t> RecordWords;
  const void* RecordParams = nullptr;
  int32_t RecordSize = 0;
  TOldFilterKernel Kernel;
  bool Compact = false;
};
bool RunOldFilter(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                  std::unique_ptr<CBlockVMTC>& backupSlot, const TOldFilterRun& run);

// The older kinds of the motion and zoom blurs, sharpening, levels,
// contrast, hue, grayscale, posterization, noise and mosaic from their
// packet words (playerKeep: the
// keep-transparency value of the player). False for another kind.
bool PlayOldFilter(uint8_t kind, TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                   std::unique_ptr<CBlockVMTC>& backupSlot, std::span<const uint32_t> words, uint8_t playerKeep);
// The older kinds PlayOldFilter plays that take the layer's protection of
// transparency when replayed (the motion and zoom blurs, the mosaic).
bool OldFilterKeepsAlpha(uint8_t kind);
bool PlayFilterMono(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                    std::unique_ptr<CBlockVMTC>& backupSlot);
// The grayscale command (recorded as FilterKind::kGrayscale, undo kind 6); the repeat state is
// not touched.
bool ExecFilterMono(TPaper& paper, TFlowImage& flow, int32_t layerIndex);

// The kernels of the first-generation tiles, clouds, lighting and floor
// (filters/old_render.h) take a context; this adapter gives them the
// (backup, layer, mask) shape of a run: the context is built for the layer
// over its affected rectangle, with the work image (loaded with the layer
// when it holds another) and a stand-in empty mask for a document without
// one.
TOldFilterKernel ContextKernel(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                               TFixedFunction<bool(SFltContext&)> kernel);

// The first-generation wrappers (custom sharpening, Gaussian blur, twirl,
// emboss, wave, tiles, clouds and rock) from their packet words (the tiles
// 16 bytes, the clouds 24).
bool PlayOldFilterWrapper(uint8_t kind, TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                          std::span<const uint32_t> words, std::unique_ptr<CBlockVMTC>& backupSlot);
// The older lighting (FilterKind::kLighting) from its extended record, recorded as it
// came.
bool PlayOldLightingWrapper(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                            const SFltParamArray& record50, std::unique_ptr<CBlockVMTC>& backupSlot);

// The floor kind of the first generation: a record whose byte 45 is set belongs
// to the current floor filter and goes to its playback entry (never
// recorded); any other runs the older plane renderer (recorded as the
// floor's packet).
bool PlayOldFloorWrapper(TPaper& paper, const TCommandContext& context, int32_t layerIndex, const SFltFloor& floor,
                         std::unique_ptr<CBlockVMTC>& backupSlot);

// A plane's picture as a record carries it in a picture packet before the
// floor: the image and its file name.
struct TFloorPicture {
  std::unique_ptr<TMTC> image;
  std::string name;
};

// The floor of a played record, its textures assembled: a plane
// with a picture takes it (ceiling for the ceiling, floorPicture for the
// floor); a used plane without one takes the layer's own pixels, the whole
// block for a file's picture, else the layer's 256 × 256 scaled copy (a
// recorded source size of 0 then takes the copy's). The pictures are
// taken (both emptied once the textures stand), then the floor runs
// through PlayOldFloorWrapper without recording. False when a stand-in
// cannot be made or the filter fails.
bool PlayFloorRecord(TPaper& paper, TFlowImage& flow, int32_t layerIndex, SFltFloor& floor,
                     TFloorPicture& ceiling, TFloorPicture& floorPicture);

}  // namespace kp
