/*
 * Builds a QPalette from the interface colours and installs it for the whole application. Each
 * role is first set alike in all three colour groups, then a few roles of the disabled group are
 * overridden, so those lines must stay after the loop. The palette is a copy of the colours at
 * that moment: if they change, it has to be applied again.
 */
#include "widgets/palette.h"

#include <QApplication>

#include "kit/ui_colors.h"

namespace kp {
namespace {

// fromRgba keeps the alpha byte, which the plain QColor constructor ignores: 0x80FF0000 becomes
// red with alpha 128.
QColor PaletteColour(uint32_t argb) { return QColor::fromRgba(argb); }

}  // namespace

QPalette InterfacePalette() {
  const TUIColors& c = UIColors();
  QPalette p;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, PaletteColour(c.BtnFace));
    p.setColor(group, QPalette::WindowText, PaletteColour(c.WindowText));
    p.setColor(group, QPalette::Base, PaletteColour(c.Window));
    p.setColor(group, QPalette::AlternateBase, PaletteColour(c.BtnFace));
    p.setColor(group, QPalette::ToolTipBase, PaletteColour(c.InfoBk));
    p.setColor(group, QPalette::ToolTipText, PaletteColour(c.InfoText));
    p.setColor(group, QPalette::PlaceholderText, PaletteColour(c.GrayText));
    p.setColor(group, QPalette::Text, PaletteColour(c.WindowText));
    p.setColor(group, QPalette::Button, PaletteColour(c.BtnFace));
    p.setColor(group, QPalette::ButtonText, PaletteColour(c.BtnText));
    p.setColor(group, QPalette::BrightText, PaletteColour(c.BtnHighlight));
    p.setColor(group, QPalette::Light, PaletteColour(c.BtnHighlight));
    p.setColor(group, QPalette::Midlight, PaletteColour(c.Light3D));
    p.setColor(group, QPalette::Mid, PaletteColour(c.BtnShadow));
    p.setColor(group, QPalette::Dark, PaletteColour(c.BtnShadow));
    p.setColor(group, QPalette::Shadow, PaletteColour(c.DkShadow3D));
    p.setColor(group, QPalette::Highlight, PaletteColour(c.Highlight));
    p.setColor(group, QPalette::HighlightedText, PaletteColour(c.HighlightText));
    p.setColor(group, QPalette::Link, PaletteColour(c.HotLight));
    p.setColor(group, QPalette::LinkVisited, PaletteColour(c.HotLight));
  }
  // Replaces the WindowText and BtnText colours the loop has just given the disabled group.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, PaletteColour(c.GrayText));
  // A disabled edit or list thus takes the colour of the form around it.
  p.setColor(QPalette::Disabled, QPalette::Base, PaletteColour(c.BtnFace));
  return p;
}

void ApplyInterfacePalette() { QApplication::setPalette(InterfacePalette()); }

}  // namespace kp
