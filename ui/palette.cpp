/*
 * Maps the interface colour table onto the Qt palette roles and sets the result for the whole
 * application. All three colour groups first get the same colours, then the disabled group is
 * greyed.
 */
#include "ui/palette.h"

#include <QApplication>

#include "ui/kit/ui_colors.h"

namespace kp {
namespace {

// fromRgba keeps the top byte as alpha, which the QColor(QRgb) constructor would ignore:
// 0xFF000000 is opaque black, 0x00000000 fully transparent.
QColor Colour(uint32_t argb) { return QColor::fromRgba(argb); }

}  // namespace

QPalette InterfacePalette() {
  const TUIColors& c = UIColors();
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, Colour(c.BtnFace));
    p.setColor(group, QPalette::WindowText, Colour(c.WindowText));
    p.setColor(group, QPalette::Base, Colour(c.Window));
    p.setColor(group, QPalette::AlternateBase, Colour(c.BtnFace));
    p.setColor(group, QPalette::ToolTipBase, Colour(c.InfoBk));
    p.setColor(group, QPalette::ToolTipText, Colour(c.InfoText));
    p.setColor(group, QPalette::PlaceholderText, Colour(c.GrayText));
    p.setColor(group, QPalette::Text, Colour(c.WindowText));
    p.setColor(group, QPalette::Button, Colour(c.BtnFace));
    p.setColor(group, QPalette::ButtonText, Colour(c.BtnText));
    p.setColor(group, QPalette::BrightText, Colour(c.BtnHighlight));
    p.setColor(group, QPalette::Light, Colour(c.BtnHighlight));
    p.setColor(group, QPalette::Midlight, Colour(c.Light3D));
    p.setColor(group, QPalette::Mid, Colour(c.BtnShadow));
    p.setColor(group, QPalette::Dark, Colour(c.BtnShadow));
    p.setColor(group, QPalette::Shadow, Colour(c.DkShadow3D));
    p.setColor(group, QPalette::Highlight, Colour(c.Highlight));
    p.setColor(group, QPalette::HighlightedText, Colour(c.HighlightText));
    p.setColor(group, QPalette::Link, Colour(c.HotLight));
    p.setColor(group, QPalette::LinkVisited, Colour(c.HotLight));
  }
  // Must follow the loop, which also writes the Disabled group and would overwrite these greys.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, Colour(c.GrayText));
  p.setColor(QPalette::Disabled, QPalette::Base, Colour(c.BtnFace));
  return p;
}

// The palette holds copies of the colours, so a later change to the table shows only after another
// call.
void ApplyInterfacePalette() { QApplication::setPalette(InterfacePalette()); }

}  // namespace kp
