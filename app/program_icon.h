// The program's icon: the main window, the document windows and the other
// windows show it in their title bars. It is drawn here at each size rather
// than scaled from one picture, so that the small sizes stay crisp.
#pragma once

#include <QIcon>

namespace kp {

QIcon ProgramIcon();

}  // namespace kp
