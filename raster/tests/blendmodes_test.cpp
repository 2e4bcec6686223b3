#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "raster/blendkernels.h"
#include "raster/blendmodes.h"
#include "raster/dib.h"
#include "raster/pixelspans.h"
#include "raster/texts.h"
#include "testing/raster/simd_levels.h"

using namespace kp;

namespace {

uint32_t Paint(PixelRoutine op, uint32_t pixel, uint32_t colour, int32_t opacity) {
  op(&pixel, colour, opacity);
  return pixel;
}

// A grid of colours that reaches every branch of the kernels: the channel
// values 0, 1, 127, 128, 254, 255 and a few others in every position, with
// alphas 0, 1, 128 and 255.
std::vector<uint32_t> SampleColours() {
  const uint32_t levels[] = {0, 1, 63, 127, 128, 200, 254, 255};
  const uint32_t alphas[] = {0, 1, 128, 255};
  std::vector<uint32_t> out;
  uint32_t k = 0;
  for (uint32_t r : levels)
    for (uint32_t g : levels)
      for (uint32_t b : {0u, 128u, 255u, 37u}) out.push_back(MakeBGRA(b, g, r, alphas[k++ % 4]));
  return out;
}

const int32_t kOpacities[] = {0, 1, 77, 128, 254, 255};

}  // namespace

// ---- the two numberings ------------------------------------------------------------------

TEST(BlendNumbering, PermutationsAreInverseAndMatchTheTable) {
  for (int32_t m = 0; m < kBlendModeCount; ++m) {
    const TBlendMode mode = static_cast<TBlendMode>(m);
    EXPECT_EQ(BlendModeFromRow(BlendModeRow(mode)), mode) << m;
  }
  for (int32_t r = 0; r < kBlendModeCount; ++r) {
    const TBlendRow row = static_cast<TBlendRow>(r);
    EXPECT_EQ(BlendModeRow(BlendModeFromRow(row)), row) << r;
    EXPECT_EQ(BlendTable[r].Row, r);
  }
  EXPECT_EQ(BlendModeRow(TBlendMode::bmMultiple), TBlendRow::brMultiply);
  EXPECT_EQ(BlendModeRow(TBlendMode::bmStandard), TBlendRow::brStandard);
  EXPECT_EQ(BlendModeRow(TBlendMode::bmDodgeLinear), TBlendRow::brAdd);
  EXPECT_EQ(BlendModeRow(TBlendMode::bmBurnLinearNega), TBlendRow::brSubtract);
  EXPECT_EQ(BlendModeRow(TBlendMode::bmBurnLinear), TBlendRow::brSubtractNega);
  EXPECT_EQ(BlendModeFromRow(TBlendRow::brPinlight), TBlendMode::bmPinlight);
  EXPECT_EQ(BlendModeFromRow(TBlendRow::brVividlight), TBlendMode::bmVividlight);
}

TEST(BlendNumbering, StoredBytesAreMaskedAndChecked) {
  TBlendRow row = TBlendRow::brMultiply;
  EXPECT_TRUE(BlendRowFromByte(0x83, row));
  EXPECT_EQ(row, TBlendRow::brStandard);
  EXPECT_FALSE(BlendRowFromByte(22, row));
  EXPECT_FALSE(BlendRowFromByte(0xFF, row));
  TBlendMode mode = TBlendMode::bmStandard;
  EXPECT_TRUE(BlendModeFromByte(0x95, mode));
  EXPECT_EQ(mode, TBlendMode::bmLuminosity);
  EXPECT_FALSE(BlendModeFromByte(0x7F, mode));
  // A value beyond the table (only reachable through a cast) reads as standard.
  EXPECT_EQ(BlendModeRow(static_cast<TBlendMode>(60)), TBlendRow::brStandard);
  EXPECT_EQ(BlendModeFromRow(static_cast<TBlendRow>(0x86)), TBlendMode::bmHardlight);
  EXPECT_EQ(BlendModeFromRow(static_cast<TBlendRow>(0x96)), TBlendMode::bmStandard);
}

// ---- known answers ---------------------------------------------------------------------

TEST(BlendKnownAnswers, PaintAndLayerRoutinesOfEveryRow) {
  struct Case {
    int32_t row;
    uint32_t dst, src;
    int32_t opacity;
    uint32_t painted, layered;
  };
  const Case cases[] = {
    {0, 0xFF7F7F7F, 0x80FF8000, 255, 0xFF7F3F00, 0xFF7F5F3F},
    {0, 0xFF0A80F0, 0x9A80FF01, 128, 0xFF078078, 0xFF0880A8},
    {0, 0xD23F0824, 0x892F902B, 77, 0xD22F061A, 0xD236071F},
    {1, 0xFFFFFFFF, 0xFF7F7F7F, 255, 0xFFFFFFFF, 0xFFFFFFFF},
    {1, 0xFF000000, 0x40C8102A, 128, 0xFF640815, 0xFF190205},
    {1, 0x1600A35A, 0x6F03675A, 77, 0x1600C275, 0x1600B065},
    {2, 0xFF0A80F0, 0xFFFFFFFF, 255, 0xFF000000, 0xFF000000},
    {2, 0xC0336699, 0xFF000000, 128, 0xC0336699, 0xC0336699},
    {2, 0x0F21DDB6, 0xD3AC94AF, 77, 0x0F00B182, 0x0F00B98B},
    {3, 0x9A80FF01, 0xFFFFFFFF, 255, 0x9AFFFFFF, 0x9AFFFFFF},
    {3, 0xC0336699, 0xFF7F7F7F, 128, 0xC059728B, 0xC059728B},
    {3, 0xF29D0DA9, 0x0FD630F1, 77, 0xF2AE17BE, 0xF29D0DAA},
    {4, 0x9A80FF01, 0xFF0A80F0, 255, 0x9A85FFF1, 0x9A85FFF1},
    {4, 0xFF000000, 0xFFFFFFFF, 128, 0xFF808080, 0xFF808080},
    {4, 0xDBC496CB, 0x2217BEAD, 77, 0xDBC5ADD5, 0xDBC499CC},
    {5, 0x40C8102A, 0xFF0A80F0, 255, 0x4095104F, 0x4095104F},
    {5, 0x80FF8000, 0x9A80FF01, 128, 0x80FFBF00, 0x80FFA600},
    {5, 0x4EF8AA38, 0x8F6D0558, 77, 0x4EF79132, 0x4EF79C34},
    {6, 0x80FF8000, 0xFFFFFFFF, 255, 0x80FFFFFF, 0x80FFFFFF},
    {6, 0xC0336699, 0x9A80FF01, 128, 0xC033B24C, 0xC033946B},
    {6, 0xB64CE422, 0x1012F037, 77, 0xB638EA1B, 0xB64AE421},
    {7, 0x9A80FF01, 0xFF000000, 255, 0x9A41FF01, 0x9A41FF01},
    {7, 0xC0336699, 0x00123456, 128, 0xC021538E, 0xC0336699},
    {7, 0x6D76B07E, 0xC6F87718, 77, 0x6D85AE6E, 0x6D81AF71},
    {8, 0xFF7F7F7F, 0x00123456, 255, 0xFF6D4B29, 0xFF7F7F7F},
    {8, 0xE5F01080, 0x80FF8000, 128, 0xE57F4080, 0xE5B72880},
    {8, 0xCB5C7427, 0x2E05319A, 77, 0xCB5A653D, 0xCB5B712A},
    {9, 0xC0336699, 0xFFFFFFFF, 255, 0xC0CC9966, 0xC0CC9966},
    {9, 0x40C8102A, 0x00123456, 128, 0x40C22747, 0x40C8102A},
    {9, 0xBABCED20, 0x72E6CC3A, 77, 0xBA9BB82D, 0xBAADD525},
    {10, 0x40C8102A, 0xFFFFFFFF, 255, 0x40C8102A, 0x40C8102A},
    {10, 0xE5F01080, 0x9A80FF01, 128, 0xE5B71040, 0xE5CE1059},
    {10, 0xC1D3FCFF, 0x5790F82E, 77, 0xC1BEFABF, 0xC1CCFBE9},
    {11, 0x80FF8000, 0x00123456, 255, 0x80FF8056, 0x80FF8000},
    {11, 0xFF0A80F0, 0xFF000000, 128, 0xFF0A80F0, 0xFF0A80F0},
    {11, 0xC3BAEA9E, 0x8EDE0D7A, 77, 0xC3C4EA9E, 0xC3BFEA9E},
    {12, 0x9A80FF01, 0xFF7F7F7F, 255, 0x9A00FF00, 0x9A00FF00},
    {12, 0xE5F01080, 0x00123456, 128, 0xE58D073F, 0xE5F01080},
    {12, 0x7F26144B, 0x9474031B, 77, 0x7F1A0D34, 0x7F1F103E},
    {13, 0x00123456, 0xFFFFFFFF, 255, 0x00FFFFFF, 0x00FFFFFF},
    {13, 0xE5F01080, 0x80FF8000, 128, 0xE5F71880, 0xE5F31480},
    {13, 0x0F88080B, 0xBB2D420F, 77, 0x0F90080B, 0x0F8E080B},
    {14, 0x40C8102A, 0x00123456, 255, 0x40005AB5, 0x40C8102A},
    {14, 0x9A80FF01, 0xFF7F7F7F, 128, 0x9A9EDD5E, 0x9A9EDD5E},
    {14, 0x05C6AF07, 0xF0CE5835, 77, 0x05D3A223, 0x05D2A221},
    {15, 0x00123456, 0xFF7F7F7F, 255, 0x002D2D2D, 0x002D2D2D},
    {15, 0x80FF8000, 0x40C8102A, 128, 0x80E58524, 0x80F88109},
    {15, 0x0F17A300, 0x37DC76FB, 77, 0x0F1B9F05, 0x0F17A201},
    {16, 0x40C8102A, 0x80FF8000, 255, 0x407B3D00, 0x40A12614},
    {16, 0xC0336699, 0x00123456, 128, 0xC03A648E, 0xC0336699},
    {16, 0x14A0F9E7, 0x2A96FB1A, 77, 0x14ACF7CD, 0x14A1F8E3},
    {17, 0x00123456, 0xFF0A80F0, 255, 0x004E7092, 0x004E7092},
    {17, 0x40C8102A, 0xFFFFFFFF, 128, 0x40E38794, 0x40E38794},
    {17, 0x47469A4D, 0xB4D66A3A, 77, 0x47499D50, 0x47489C4F},
    {18, 0xFF0A80F0, 0xFF7F7F7F, 255, 0xFF000070, 0xFF000070},
    {18, 0x9A80FF01, 0xFFFFFFFF, 128, 0x9A80FF01, 0x9A80FF01},
    {18, 0x2D1C9AF0, 0x26BB7DBD, 77, 0x2D0873DD, 0x2D1A95EE},
    {19, 0xC0336699, 0x9A80FF01, 255, 0xC033FF00, 0xC033C23C},
    {19, 0xFF000000, 0xE5F01080, 128, 0xFF700000, 0xFF640000},
    {19, 0x43435CC5, 0x482C9CBC, 77, 0x432E6CD6, 0x433D60C9},
    {20, 0xFF000000, 0x80FF8000, 255, 0xFFFF0000, 0xFF800000},
    {20, 0xFF0A80F0, 0x40C8102A, 128, 0xFF103FE0, 0xFF0B6FEC},
    {20, 0x90FBBD11, 0x519088F5, 77, 0x90FCC04D, 0x90FBBE23},
    {21, 0x80FF8000, 0xE5F01080, 255, 0x80FF2001, 0x80FF2900},
    {21, 0xFF000000, 0xC0336699, 128, 0xFF000019, 0xFF000013},
    {21, 0x6472F1A3, 0x65E7E423, 77, 0x648EF186, 0x647CF198},
  };
  for (const Case& c : cases) {
    const SLayerParam& p = BlendTable[c.row];
    EXPECT_EQ(Paint(p.PaintOp, c.dst, c.src, c.opacity), c.painted) << "row " << c.row << std::hex << " dst " << c.dst;
    EXPECT_EQ(Paint(p.LayerOp, c.dst, c.src, c.opacity), c.layered) << "row " << c.row << std::hex << " dst " << c.dst;
  }
}

TEST(BlendKnownAnswers, MergeRoutinesOfEveryRow) {
  struct Case {
    int32_t row;
    uint32_t dst, src;
    int32_t opacity;
    uint32_t merged;
  };
  const Case cases[] = {
    {0, 0x80406080, 0xC0A0E020, 255, 0xE05E9126},
    {0, 0x00000000, 0x64336699, 200, 0x4E336699},
    {0, 0xEC99108D, 0xC7FDE805, 128, 0xF49B1654},
    {1, 0x80406080, 0xC0A0E020, 255, 0xFF98D858},
    {1, 0x00000000, 0x64336699, 200, 0x4E336699},
    {1, 0x965EDA32, 0x309D6B79, 128, 0xFF468A28},
    {2, 0x80406080, 0xC0A0E020, 255, 0xFF98D858},
    {2, 0x00000000, 0x64336699, 200, 0x4E336699},
    {2, 0xA13FFE79, 0x9D2C67ED, 128, 0xFF35BF94},
    {3, 0x80406080, 0xC0A0E020, 255, 0xDF92CD2D},
    {3, 0x00000000, 0x64336699, 200, 0x4E336699},
    {3, 0x4DABB481, 0x244CAF9C, 128, 0x5998B386},
    {4, 0x80406080, 0xC0A0E020, 255, 0xE09CD25D},
    {4, 0x00000000, 0x64336699, 200, 0x4E336699},
    {4, 0xB1852F27, 0xA26B7F62, 128, 0xCA905545},
    {5, 0x80406080, 0xC0A0E020, 255, 0xE080C63D},
    {5, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {5, 0xF6FA5DB8, 0x73F778AA, 128, 0xF9FC5EBE},
    {6, 0x80406080, 0xC0A0E020, 255, 0xE08EDA3D},
    {6, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {6, 0x28518867, 0x9F8558A6, 128, 0x6BFFFFFF},
    {7, 0x80406080, 0xC0A0E020, 255, 0xE078A266},
    {7, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {7, 0x0F3EBDD3, 0x09208A65, 128, 0x13FFFFFF},
    {8, 0x80406080, 0xC0A0E020, 255, 0xE076A42D},
    {8, 0x00000000, 0x64336699, 200, 0x4E336699},
    {8, 0x07B37E14, 0xC7321CC0, 128, 0x68321CB7},
    {9, 0x80406080, 0xC0A0E020, 255, 0xE08AAE56},
    {9, 0x00000000, 0x64336699, 200, 0x4E316596},
    {9, 0xD7A94DED, 0x320094EA, 128, 0xDBA552D8},
    {10, 0x80406080, 0xC0A0E020, 255, 0xE0B5C751},
    {10, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {10, 0x7FF12229, 0x012D0EA6, 128, 0x7FFFFFFF},
    {11, 0x80406080, 0xC0A0E020, 255, 0xE092CD49},
    {11, 0x00000000, 0x64336699, 200, 0x4E336699},
    {11, 0x4735AF1C, 0x6822A6B2, 128, 0x6D2BA963},
    {12, 0x80406080, 0xC0A0E020, 255, 0xE084BC35},
    {12, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {12, 0xD7185DDA, 0x154CD2AA, 128, 0xD94288FF},
    {13, 0x80406080, 0xC0A0E020, 255, 0xE050E74F},
    {13, 0x00000000, 0x64336699, 200, 0x4E000000},
    {13, 0x3ACB6266, 0x834C687A, 128, 0x6D743A41},
    {14, 0x80406080, 0xC0A0E020, 255, 0xE0BEC7C0},
    {14, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {14, 0xC42B7170, 0x1BA1192E, 128, 0xC879B6B6},
    {15, 0x80406080, 0xC0A0E020, 255, 0xE08ECFFF},
    {15, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {15, 0x62F28D1A, 0x111B8AAA, 128, 0x67FFFFFF},
    {16, 0x80406080, 0xC0A0E020, 255, 0xE0ADE847},
    {16, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {16, 0x0023B682, 0x36A80BDF, 128, 0x1BFFFFFF},
    {17, 0x80406080, 0xC0A0E020, 255, 0xE0C3CED8},
    {17, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {17, 0x78511608, 0x601E5B45, 128, 0x92FFE1D5},
    {18, 0x80406080, 0xC0A0E020, 255, 0xE064AD1B},
    {18, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {18, 0x12B2A414, 0x90F5380E, 128, 0x55FFFFFF},
    {19, 0x80406080, 0xC0A0E020, 255, 0xE0A2F923},
    {19, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {19, 0x45100358, 0x563E9BED, 128, 0x65C7FFFF},
    {20, 0x80406080, 0xC0A0E020, 255, 0xE0E2FF35},
    {20, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {20, 0xF6CDB2F8, 0x68F918D8, 128, 0xF8DD93FF},
    {21, 0x80406080, 0xC0A0E020, 255, 0xE06CC359},
    {21, 0x00000000, 0x64336699, 200, 0x4EFFFFFF},
    {21, 0x3F1347DE, 0xB4FF00AE, 128, 0x83FF8EFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Paint(LayerMergeOps[c.row], c.dst, c.src, c.opacity), c.merged)
        << "row " << c.row << std::hex << " dst " << c.dst << " src " << c.src;
}

TEST(BlendKnownAnswers, EdgesOfTheKernels) {
  EXPECT_EQ(LinearlightBlend(0, 128), 0u);  // 0 + 256 − 256
  EXPECT_EQ(LinearlightBlend(10, 128), 10u);
  EXPECT_EQ(LinearlightBlend(200, 255), 255u);
  for (uint32_t d = 0; d < 256; ++d) {
    EXPECT_EQ(BurnBlend(d, 0), d == 255 ? 255u : 0u);
    EXPECT_EQ(DodgeBlend(d, 255), d == 0 ? 0u : 255u);
    EXPECT_EQ(VividlightBlend(d, 0), 0u);
    EXPECT_EQ(VividlightBlend(d, 255), 255u);
  }
  EXPECT_EQ(SoftlightTerm(0), 0u);
  EXPECT_EQ(SoftlightTerm(255), 255u);
  EXPECT_EQ(SoftlightTerm(64), 127u);  // sqrt(0.251) × 255
  EXPECT_EQ(SoftlightTerm(32), 87u);  // ((16x − 12)x + 4)x × 255 with x = 0.1255
  EXPECT_EQ(PinlightBlend(10, 200), 145u);
  EXPECT_EQ(PinlightBlend(100, 20), 40u);
  EXPECT_EQ(ExclusionBlend(255, 255), 0u);
}

TEST(BlendKnownAnswers, SetLumSat) {
  // A gray colour (max = min) or a zero chroma gives the target luminance.
  EXPECT_EQ(SetLumSat(0x80646464, 200, 90), 0x805A5A5Au);
  EXPECT_EQ(SetLumSat(0xFF10C040, 0, 17), 0xFF111111u);
  // The channels rescaled to the target chroma, then raised by the target
  // luminance less their gray (here 100 − 26) ...
  EXPECT_EQ(SetLumSat(0xFF204060, 64, 100), 0xFF4A6A8Au);
  // ... or, when the target is darker than their gray, scaled by target /
  // gray (30 / 76).
  EXPECT_EQ(SetLumSat(0xFFFF0000, 255, 30), 0xFF640000u);
  EXPECT_EQ(ChromaOf(0x00102030), 32);
}

// Hue mode through the bright branch of SetLumSat (the raised maximum
// would pass 255), where the differences mx − X′ of some channels are
// negative. Their weighted gray is positive all the same in that branch
// (the weights add to 65536 and the branch needs mx above the gray of the
// rescaled channels), so these pixels come out alike with an arithmetic or
// a logical shift; only the two direct calls of the gray helper with
// negative inputs pin its floor division.
TEST(BlendKnownAnswers, HueThroughTheBrightBranch) {
  EXPECT_EQ(kernels::GraySigned(-155, -155, 100), -126);
  EXPECT_EQ(kernels::GraySigned(-1, 0, 0), -1);
  EXPECT_EQ(Paint(HuePixelOp, 0xFFEBCD1F, 0xFF6D4B9A, 255), 0xFFD8A5FFu);
  EXPECT_EQ(Paint(HuePixelOp, 0xFFEBCD1F, 0xFF6D4B9A, 128), 0xFFE1B88Fu);
  EXPECT_EQ(Paint(HuePixelOp, 0xFF92D304, 0xFF445FAD, 255), 0xFF7EA6FFu);
  EXPECT_EQ(Paint(HuePixelOp, 0xFF38F83D, 0xFFA75A68, 255), 0xFFFF7793u);
}

// ---- invariants over a grid ---------------------------------------------------------------

TEST(BlendInvariants, PaintRoutinesKeepAlphaAndOpacityZeroLeavesThePixel) {
  const auto colours = SampleColours();
  for (int32_t r = 0; r < kBlendModeCount; ++r) {
    const PixelRoutine op = BlendTable[r].PaintOp;
    for (uint32_t d : colours)
      for (uint32_t s : colours) {
        ASSERT_EQ(Paint(op, d, s, 0), d) << "row " << r;
        for (int32_t o : kOpacities) ASSERT_EQ(Paint(op, d, s, o) >> 24, d >> 24) << "row " << r;
      }
  }
}

TEST(BlendInvariants, LayerRoutineIsPaintAtOpacityTimesSourceAlpha) {
  const auto colours = SampleColours();
  for (int32_t r = 0; r < kBlendModeCount; ++r)
    for (uint32_t d : colours)
      for (uint32_t s : colours)
        for (int32_t o : kOpacities) {
          const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(o) * (s >> 24) / 255);
          ASSERT_EQ(Paint(BlendTable[r].LayerOp, d, s, o), Paint(BlendTable[r].PaintOp, d, s, scaled))
              << "row " << r;
        }
}

TEST(BlendInvariants, NeutralColourLeavesThePicture) {
  const auto colours = SampleColours();
  for (int32_t r : {0, 1, 2, 4, 8, 9, 10, 11, 12, 13, 18}) {
    const uint32_t neutral = BlendTable[r].NeutralColor | 0xFF000000u;
    for (uint32_t d : colours)
      for (int32_t o : kOpacities) {
        ASSERT_EQ(Paint(BlendTable[r].PaintOp, d, neutral, o), d) << "row " << r << " o " << o;
        ASSERT_EQ(Paint(BlendTable[r].LayerOp, d, neutral, o), d) << "row " << r << " o " << o;
      }
  }
}

TEST(BlendInvariants, StandardPaintReplacesColourAndKeepsAlpha) {
  EXPECT_EQ(Paint(BlendTable[3].PaintOp, 0x40102030, 0xFFAABBCC, 255), 0x40AABBCCu);
  EXPECT_EQ(Paint(BlendTable[3].PaintOp, 0x40102030, 0xFFAABBCC, 0), 0x40102030u);
}

// ---- tables -------------------------------------------------------------------------------

TEST(BlendTables, PaintOpsFollowTheModesWithEntriesEightAndNineSwapped) {
  EXPECT_EQ(BlendPaintOps[0][0], &BlendPixelOverBySrcAlpha);
  EXPECT_EQ(BlendPaintOps[1][0], &BlendPixel);
  for (int32_t m = 1; m < kBlendModeCount; ++m) {
    EXPECT_EQ(BlendPaintOps[0][m], BlendPaintOps[1][m]);
    if (m == 8 || m == 9) continue;
    EXPECT_EQ(BlendPaintOps[1][m], BlendRowParam(BlendModeRow(static_cast<TBlendMode>(m))).PaintOp) << m;
  }
  // Entry 8 subtracts the colour, entry 9 its complement.
  EXPECT_EQ(Paint(BlendPaintOp(true, TBlendMode::bmBurnLinear), 0xFF808080, 0xFF102030, 255), 0xFF706050u);
  EXPECT_EQ(Paint(BlendPaintOp(true, TBlendMode::bmBurnLinearNega), 0xFF808080, 0xFFEFDFCF, 255),
            0xFF706050u);
}

TEST(BlendTables, MergeRecordsAndRows) {
  const int32_t rows[kMergeOpRecordCount] = {5, 6, 7, 9, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  for (int32_t i = 0; i < kMergeOpRecordCount; ++i) {
    const TBlendOpRecord& r = MergeOpRecords[i];
    EXPECT_EQ(r.Base, BlendTable[rows[i]].MergeBase);
    EXPECT_EQ(r.Flags, 0u);
    EXPECT_EQ(r.DestOp, &BlendPixel);
    EXPECT_EQ(r.SourceOp, BlendTable[rows[i]].PaintOp);
  }
  EXPECT_EQ(LayerMergeOps[1], LayerMergeOps[2]);
  EXPECT_EQ(LayerMergeOps[3], &BlendPixelOverBySrcAlpha);
  EXPECT_EQ(BlendTable[2].Flags, kBlendInvertAfterMerge | kBlendNamedNeutral);
  EXPECT_STREQ(Text(BlendTable[18].Name), "減算(ネガ)");
}

// ---- merges -----------------------------------------------------------------------------------

TEST(BlendMerge, AddOntoTransparentAndOpaque) {
  // e = 0, d = 100: the source colour with alpha 100.
  EXPECT_EQ(Paint(MergePixelAddSubtract, 0x00000000, 0x64336699, 255), 0x64336699u);
  // e and d both above 0: alpha 255 and (Dc·e + Sc·d) / 255.
  EXPECT_EQ(Paint(MergePixelAddSubtract, 0x80406080, 0x64336699, 255),
            MakeBGRA((0x80 * 0x80 + 0x99 * 100) / 255, (0x60 * 0x80 + 0x66 * 100) / 255,
                     (0x40 * 0x80 + 0x33 * 100) / 255, 255));
  // Nothing at all: g = 0.
  EXPECT_EQ(Paint(MergePixelAddSubtract, 0x00123456, 0x00FFFFFF, 255), 0x00123456u);
}

TEST(BlendMerge, RecordSkipsZeroCoverageOnlyWithItsFlag) {
  TBlendOpRecord r = MergeOpRecords[0];
  const uint32_t d = 0x80406080, s = 0x00FFFFFF;  // source alpha 0
  r.Flags = kBlendSkipZeroCoverage;
  uint32_t p = d;
  BlendRecordPixel(&p, s, 255, r);
  EXPECT_EQ(p, d);
  r.Flags = 0;
  p = d;
  BlendRecordPixel(&p, s, 255, r);
  // Base 0x7F7F7F covered by the destination at alpha 128, scaled by 255/128.
  EXPECT_EQ(p >> 24, 0x80u);
  EXPECT_NE(p, d);
  EXPECT_EQ(p, MakeBGRA((((0x80 * 128 + 0x7F * 127) / 255) * 255) / 128, (((0x60 * 128 + 0x7F * 127) / 255) * 255) / 128,
                        (((0x40 * 128 + 0x7F * 127) / 255) * 255) / 128, 0x80));
}

TEST(BlendMerge, StartFromSourceFlag) {
  TBlendOpRecord r{0xFFFFFF, kBlendStartFromSource, BlendPixel, HuePixelOp};
  uint32_t p = 0x00000000;
  BlendRecordPixel(&p, 0xFF204080, 255, r);
  EXPECT_EQ(p, 0xFF204080u);  // transparent destination: hue of S onto S at full coverage is S
}

// ---- span loops -------------------------------------------------------------------------------
//
// Every test below runs at each dispatch level: the scalar loops, SSE2 and
// AVX2 (skipped on a processor without it), each forced in turn.

namespace {

std::vector<PixelRoutine> AllRoutines() {
  std::vector<PixelRoutine> v = {BlendPixel, BlendPixelOver, BlendPixelOverBySrcAlpha};
  for (const SLayerParam& p : BlendTable) {
    v.push_back(p.PaintOp);
    v.push_back(p.LayerOp);
  }
  for (PixelRoutine m : LayerMergeOps) v.push_back(m);
  return v;
}

// The rows whose routines work channel by channel: every one has vector
// loops at the vector levels.
bool RowIsPerChannel(int32_t row) { return row < 14 || row > 17; }
// Hue, saturation, colour and luminosity have vector loops too.
bool RowHasVectorLoops(int32_t) { return true; }

class SpanLevels : public ::testing::TestWithParam<TSimdLevel> {
 protected:
  void SetUp() override {
    if (!SimdLevelAvailable(GetParam()))
      GTEST_SKIP() << SimdLevelName(GetParam()) << " is not available on this processor";
    level_ = std::make_unique<ScopedSimdLevel>(GetParam());
    ASSERT_TRUE(level_->Active());
  }
  std::unique_ptr<ScopedSimdLevel> level_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Levels, SpanLevels,
                         ::testing::Values(TSimdLevel::kScalar, TSimdLevel::kSse2, TSimdLevel::kAvx2, TSimdLevel::kAvx512), kp::test::SimdLevelParamName);

TEST_P(SpanLevels, TablesCoverTheRows) {
  EXPECT_EQ(CurrentSimdLevel(), GetParam());
  for (int32_t r = 0; r < kBlendModeCount; ++r) {
    const SLayerParam& p = BlendTable[r];
    EXPECT_TRUE(HasInlinedSpans(p.PaintOp) && HasInlinedSpans(p.LayerOp)) << r;
    const bool vector = GetParam() != TSimdLevel::kScalar && RowHasVectorLoops(r);
    EXPECT_EQ(HasVectorSpans(p.PaintOp), vector) << r;
    EXPECT_EQ(HasVectorSpans(p.LayerOp), vector) << r;
  }
}

// Rows of random pixels with runs that the loops treat apart: whole groups
// of transparent and of opaque source pixels, every length around the
// vector widths, spans, fills and rectangles, the same row as source and
// destination.
TEST_P(SpanLevels, EveryLoopGivesTheBytesOfTheRoutine) {
  TRandomGen gen;
  InitRandom(gen, 12345, 0, 0xFFFFFFFFu);
  for (PixelRoutine op : AllRoutines()) {
    const TPixelSpans fast = PixelSpansOf(op), slow = PixelSpansByCall(op);
    for (int32_t count : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 64, 80}) {
      std::vector<uint32_t> src(static_cast<size_t>(count)), a(src.size()), b(src.size());
      for (int32_t i = 0; i < count; ++i) {
        src[i] = NextRandom(gen);
        a[i] = b[i] = NextRandom(gen);
        // Push some channels and alphas to the ends of their range, and
        // make whole groups of 8, and from pixel 48 of 16, transparent or
        // opaque.
        if (i % 3 == 0) src[i] |= 0xFF000000u;
        if (i % 5 == 1) src[i] &= 0x00FFFFFFu;
        if (i % 7 == 2) a[i] = b[i] = a[i] | 0xFF00FF00u;
        if ((i < 48 ? i / 8 : i / 16 + 1) % 3 == 1) src[i] &= 0x00FFFFFFu;
        if ((i < 48 ? i / 8 : i / 16 + 1) % 3 == 2) src[i] |= 0xFF000000u;
      }
      for (int32_t o : kOpacities) {
        SCOPED_TRACE(testing::Message() << "count " << count << " o " << o);
        auto fa = a, fb = b;
        fast.Span(fa.data(), src.data(), count, o);
        slow.Span(fb.data(), src.data(), count, o);
        ASSERT_EQ(fa, fb);
        const uint32_t colour = count ? src[count / 2] : 0x80FF00FFu;
        fa = a;
        fb = b;
        fast.Fill(fa.data(), colour, count, o);
        slow.Fill(fb.data(), colour, count, o);
        ASSERT_EQ(fa, fb) << "fill";
        // The row onto itself.
        fa = a;
        fb = a;
        fast.Span(fa.data(), fa.data(), count, o);
        slow.Span(fb.data(), fb.data(), count, o);
        ASSERT_EQ(fa, fb) << "onto itself";
      }
    }
    // Rectangles: a 3-row source over a 4-row destination, and a fill.
    TMTC source(21, 3), want(23, 4), got(23, 4);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 21; ++x) *PixelAddress32(source, x, y) = NextRandom(gen) | (x < 8 ? 0xFF000000u : 0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 23; ++x) *PixelAddress32(want, x, y) = *PixelAddress32(got, x, y) = NextRandom(gen);
    fast.Rect(got, {1, 1}, source, {0, 0}, 21, 3, 200);
    slow.Rect(want, {1, 1}, source, {0, 0}, 21, 3, 200);
    fast.FillRect(got, {2, 0, 19, 2}, 0xC0336699u, 99);
    slow.FillRect(want, {2, 0, 19, 2}, 0xC0336699u, 99);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 23; ++x) ASSERT_EQ(got.GetPixel(x, y), want.GetPixel(x, y)) << x << ", " << y;
  }
}

// The loops of every per-channel row over every pair of channel values (in
// all three colour channels at once), paint routines at a range of
// opacities, layer routines at a range of opacities and source alphas.
TEST_P(SpanLevels, LoopsMatchOnEveryChannelPair) {
  std::vector<uint32_t> src(65536), dst(65536);
  for (int32_t r = 0; r < kBlendModeCount; ++r) {
    if (!RowIsPerChannel(r)) continue;
    for (const bool layer : {false, true}) {
      const PixelRoutine op = layer ? BlendTable[r].LayerOp : BlendTable[r].PaintOp;
      const TPixelSpans fast = PixelSpansOf(op);
      const std::vector<uint32_t> alphas = layer ? std::vector<uint32_t>{1, 128, 254, 255} : std::vector<uint32_t>{77};
      const std::vector<int32_t> opacities =
          layer ? std::vector<int32_t>{1, 128, 255} : std::vector<int32_t>{1, 2, 77, 128, 200, 254, 255};
      for (uint32_t alpha : alphas) {
        for (uint32_t i = 0; i < 65536; ++i) {
          const uint32_t d = i & 0xFF, s = i >> 8;
          dst[i] = MakeBGRA(d, 255 - d, d ^ 0x55, i & 0xFF);
          src[i] = MakeBGRA(s, 255 - s, s ^ 0xAA, alpha);
        }
        for (int32_t o : opacities) {
          auto want = dst, got = dst;
          for (uint32_t i = 0; i < 65536; ++i) op(&want[i], src[i], o);
          fast.Span(got.data(), src.data(), 65536, o);
          ASSERT_EQ(got, want) << "row " << r << (layer ? " layer" : " paint") << " alpha " << alpha << " o " << o;
        }
      }
    }
  }
}

// Add, subtract and subtract-negative work on whole pixels in their vector
// loops: every source alpha against every colour value, at opacities that
// take the layer routine's own short cut (255) and those that do not, over
// destinations that saturate at either end; the alpha stays.
TEST_P(SpanLevels, AddAndSubtractMatchOnEveryAlphaAndValue) {
  std::vector<uint32_t> src(65536), dst(65536);
  for (const TBlendRow row : {TBlendRow::brAdd, TBlendRow::brSubtract, TBlendRow::brSubtractNega}) {
    for (const bool layer : {false, true}) {
      const PixelRoutine op = layer ? BlendRowParam(row).LayerOp : BlendRowParam(row).PaintOp;
      const TPixelSpans fast = PixelSpansOf(op);
      for (const uint32_t d : {0u, 1u, 128u, 254u, 255u}) {
        for (uint32_t i = 0; i < 65536; ++i) {
          const uint32_t a = i >> 8, v = i & 0xFF;
          src[i] = MakeBGRA(v, 255 - v, v ^ 0x5A, a);
          dst[i] = MakeBGRA(d, 255 - d, d ^ 0x33, (i * 7) & 0xFF);
        }
        for (const int32_t o : {1, 100, 254, 255, 0x1FF}) {
          auto want = dst, got = dst;
          for (uint32_t i = 0; i < 65536; ++i) op(&want[i], src[i], o);
          fast.Span(got.data(), src.data(), 65536, o);
          ASSERT_EQ(got, want) << "row " << RowIndex(row) << (layer ? " layer" : " paint") << " d " << d << " o " << o;
        }
      }
    }
  }
}

// Hue, saturation, colour and luminosity work on whole colours: their loops
// over every pair of a grid of colours that reaches each branch of SetLumSat
// (grays, zero chroma, the bright, dark and plain placements, channels at
// 0, 1, 127, 128, 254 and 255) and over random pairs.
TEST_P(SpanLevels, WholeColourLoopsMatchOnColourGrids) {
  const uint32_t levels[] = {0, 1, 2, 64, 127, 128, 200, 254, 255};
  std::vector<uint32_t> grid;
  for (uint32_t r : levels)
    for (uint32_t g : levels)
      for (uint32_t b : levels) grid.push_back(MakeBGRA(b, g, r, 0));
  std::vector<uint32_t> src, dst;
  for (uint32_t d : grid)
    for (uint32_t s : grid) {
      dst.push_back(d | 0x80000000u);
      src.push_back(s);
    }
  TRandomGen gen;
  InitRandom(gen, 777, 0, 0xFFFFFFFFu);
  for (int32_t i = 0; i < 100000; ++i) {
    dst.push_back(NextRandom(gen));
    src.push_back(NextRandom(gen) & 0x00FFFFFFu);
  }
  for (int32_t r = 14; r <= 17; ++r) {
    for (const bool layer : {false, true}) {
      const PixelRoutine op = layer ? BlendTable[r].LayerOp : BlendTable[r].PaintOp;
      const TPixelSpans fast = PixelSpansOf(op);
      // The colour itself is the same at every opacity: the paint routine at
      // full and half opacity, the layer routine through a source alpha.
      for (uint32_t alpha : {255u, 200u}) {
        if (!layer && alpha != 255) continue;
        auto source = src;
        for (uint32_t& s : source) s = (s & 0x00FFFFFFu) | (alpha << 24);
        for (int32_t o : layer ? std::vector<int32_t>{255} : std::vector<int32_t>{128, 255}) {
          auto want = dst, got = dst;
          for (size_t i = 0; i < want.size(); ++i) op(&want[i], source[i], o);
          fast.Span(got.data(), source.data(), static_cast<int32_t>(got.size()), o);
          for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << "row " << r << (layer ? " layer" : " paint") << " alpha " << alpha << " o "
                                       << o << std::hex << " dst " << dst[i] << " src " << source[i];
        }
      }
    }
  }
}
