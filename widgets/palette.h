// The program's QPalette, made from the interface colours, so that the Qt
// widgets the program shows (edits, lists, menus, dialogs) match its own
// controls.
#pragma once

#include <QPalette>

namespace kp {

// Every role of the active and inactive groups from the interface colours;
// the disabled group draws its texts in GrayText.
QPalette InterfacePalette();
// Makes it the application's palette; called once at start-up.
void ApplyInterfacePalette();

}  // namespace kp
