/*
 * Checks that InterfacePalette fills its Active, Inactive and Disabled colour groups from the
 * values of UIColors, and that ApplyInterfacePalette sets the Button colour for the whole
 * application.
 */
#include "widgets/palette.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "kit/ui_colors.h"

namespace kp {
namespace {

TEST(InterfacePalette, RolesComeFromTheInterfaceColours) {
  const TUIColors& c = UIColors();
  const QPalette p = InterfacePalette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Button).rgba(), c.BtnFace);
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Window).rgba(), c.BtnFace);
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Base).rgba(), c.Window);
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight).rgba(), c.Highlight);
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Shadow).rgba(), c.DkShadow3D);
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::ToolTipBase).rgba(), c.InfoBk);
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text).rgba(), c.GrayText);
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText).rgba(), c.GrayText);

  // The application palette is shared by the whole process, so the old one is kept and set back
  // for the tests that run later.
  const QPalette before = QApplication::palette();
  ApplyInterfacePalette();
  EXPECT_EQ(QApplication::palette().color(QPalette::Button).rgba(), c.BtnFace);
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace kp
