// The interface colours and the kit's fixed colours.
//
// Every own control takes its colours from UIColors(). They come from the
// system colours of a classic three-dimensional scheme, held here as a fixed
// table: the desktop's theme is never read, so the controls (and the
// pictures the tests compare them with) look the same on every machine. The
// program's QPalette is made from the same table (widgets/palette.h).
#pragma once

#include <cstdint>

namespace kp {

// The system colour indices of the scheme (the classic numbering).
enum TSysColor : int32_t {
  kColorScrollBar = 0,
  kColorBackground = 1,
  kColorActiveCaption = 2,
  kColorInactiveCaption = 3,
  kColorMenu = 4,
  kColorWindow = 5,
  kColorWindowFrame = 6,
  kColorMenuText = 7,
  kColorWindowText = 8,
  kColorCaptionText = 9,
  kColorActiveBorder = 10,
  kColorInactiveBorder = 11,
  kColorAppWorkspace = 12,
  kColorHighlight = 13,
  kColorHighlightText = 14,
  kColorBtnFace = 15,
  kColorBtnShadow = 16,
  kColorGrayText = 17,
  kColorBtnText = 18,
  kColorInactiveCaptionText = 19,
  kColorBtnHighlight = 20,
  kColor3DDkShadow = 21,
  kColor3DLight = 22,
  kColorInfoText = 23,
  kColorInfoBk = 24,
  kColorHotLight = 26,
  kColorGradientActiveCaption = 27,
  kColorGradientInactiveCaption = 28,
  kColorMenuHilight = 29,
  kColorMenuBar = 30,
};
inline constexpr int32_t kSysColorCount = 31;

// The scheme's colour of an index as 0x00BBGGRR; 0 (black) for an index the
// scheme does not know.
uint32_t SysColorRef(int32_t index);

// The interface colours, 0xAARRGGBB each, in this order.
struct TUIColors {
  uint32_t DkShadow3D, BtnFace, BtnHighlight, Light3D, BtnShadow, ActiveBorder, ActiveCaption,
      AppWorkspace, Background, BtnText, CaptionText, GradientActiveCaption,
      GradientInactiveCaption, GrayText, Highlight, HighlightText, HotLight, InactiveBorder,
      InactiveCaption, InactiveCaptionText, InfoBk, InfoText, Menu, MenuText, ScrollBar, Window,
      WindowFrame, WindowText;
  // Derived: the colour with another alpha.
  uint32_t HighlightHalf, GrayTextHalf, BtnFaceClear, BtnFaceHalf, BtnFaceThird,
      BtnFaceTwoThirds;
};
inline constexpr int kUIColorCount = 34;
static_assert(sizeof(TUIColors) == kUIColorCount * sizeof(uint32_t));

// The colours as read from the scheme: each system colour opaque, the derived
// ones with alpha 128, 128, 0, 128, 85 and 170.
TUIColors MakeUIColors();
// The program's set, made once on first use and never changed.
const TUIColors& UIColors();

// The kit's fixed colours.
inline constexpr uint32_t kOpaqueBlack = 0xFF000000u, kOpaqueBlue = 0xFF0000FFu,
                          kOpaqueRed = 0xFFFF0000u, kOpaqueGreen = 0xFF00FF00u,
                          kOpaqueWhite = 0xFFFFFFFFu, kOpaqueGrey = 0xFF808080u,
                          kClearBlack = 0x00000000u, kClearWhite = 0x00FFFFFFu;

// A colour with its alpha replaced.
constexpr uint32_t WithAlpha(uint32_t argb, uint8_t alpha) {
  return (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

}  // namespace kp
