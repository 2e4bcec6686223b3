#include "kit/ui_colors.h"

#include "kit/memory_graphic.h"

namespace kp {
namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// The classic three-dimensional scheme, 0x00BBGGRR by index.
constexpr uint32_t kClassicScheme[kSysColorCount] = {
    Rgb(212, 208, 200),  // scroll bar
    Rgb(58, 110, 165),   // desktop background
    Rgb(10, 36, 106),    // active caption
    Rgb(128, 128, 128),  // inactive caption
    Rgb(212, 208, 200),  // menu
    Rgb(255, 255, 255),  // window
    Rgb(0, 0, 0),        // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(255, 255, 255),  // caption text
    Rgb(212, 208, 200),  // active border
    Rgb(212, 208, 200),  // inactive border
    Rgb(128, 128, 128),  // application workspace
    Rgb(10, 36, 106),    // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(212, 208, 200),  // button face
    Rgb(128, 128, 128),  // button shadow
    Rgb(128, 128, 128),  // grey text
    Rgb(0, 0, 0),        // button text
    Rgb(212, 208, 200),  // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(64, 64, 64),     // 3-D dark shadow
    Rgb(212, 208, 200),  // 3-D light
    Rgb(0, 0, 0),        // tooltip text
    Rgb(255, 255, 225),  // tooltip background
    Rgb(181, 181, 181),  // (alternate button face)
    Rgb(0, 0, 128),      // hot-tracked item
    Rgb(166, 202, 240),  // gradient of the active caption
    Rgb(192, 192, 192),  // gradient of the inactive caption
    Rgb(49, 106, 197),   // menu highlight
    Rgb(212, 208, 200),  // menu bar
};

}  // namespace

uint32_t SysColorRef(int32_t index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  return kClassicScheme[index];
}

TUIColors MakeUIColors() {
  auto sys = [](int32_t index) { return ColorRefToARGB(SysColorRef(index), 255); };
  TUIColors c{};
  c.DkShadow3D = sys(kColor3DDkShadow);
  c.BtnFace = sys(kColorBtnFace);
  c.BtnHighlight = sys(kColorBtnHighlight);
  c.Light3D = sys(kColor3DLight);
  c.BtnShadow = sys(kColorBtnShadow);
  c.ActiveBorder = sys(kColorActiveBorder);
  c.ActiveCaption = sys(kColorActiveCaption);
  c.AppWorkspace = sys(kColorAppWorkspace);
  c.Background = sys(kColorBackground);
  c.BtnText = sys(kColorBtnText);
  c.CaptionText = sys(kColorCaptionText);
  c.GradientActiveCaption = sys(kColorGradientActiveCaption);
  c.GradientInactiveCaption = sys(kColorGradientInactiveCaption);
  c.GrayText = sys(kColorGrayText);
  c.Highlight = sys(kColorHighlight);
  c.HighlightText = sys(kColorHighlightText);
  c.HotLight = sys(kColorHotLight);
  c.InactiveBorder = sys(kColorInactiveBorder);
  c.InactiveCaption = sys(kColorInactiveCaption);
  c.InactiveCaptionText = sys(kColorInactiveCaptionText);
  c.InfoBk = sys(kColorInfoBk);
  c.InfoText = sys(kColorInfoText);
  c.Menu = sys(kColorMenu);
  c.MenuText = sys(kColorMenuText);
  c.ScrollBar = sys(kColorScrollBar);
  c.Window = sys(kColorWindow);
  c.WindowFrame = sys(kColorWindowFrame);
  c.WindowText = sys(kColorWindowText);
  c.HighlightHalf = WithAlpha(c.Highlight, 128);
  c.GrayTextHalf = WithAlpha(c.GrayText, 128);
  c.BtnFaceClear = WithAlpha(c.BtnFace, 0);
  c.BtnFaceHalf = WithAlpha(c.BtnFace, 128);
  c.BtnFaceThird = WithAlpha(c.BtnFace, 85);
  c.BtnFaceTwoThirds = WithAlpha(c.BtnFace, 170);
  return c;
}

const TUIColors& UIColors() {
  static const TUIColors colors = MakeUIColors();
  return colors;
}

}  // namespace kp
