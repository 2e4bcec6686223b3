// The rules of a number edit that do not need a window: which typed
// characters it takes, how its text reaches the bound manager and when
// leaving it rewrites the text.
#pragma once

#include <string>
#include <string_view>

#include "kit/num_mngr.h"

namespace kp {

// The default pattern of a number edit.
inline constexpr char kNumEditFormat[] = "%1.0f";

// Whether a typed character reaches the edit: control characters (below 32)
// always; otherwise a digit, a minus sign when signAllowed, or the decimal
// separator when text has none yet.
bool NumEditAcceptsChar(char c, std::string_view text, bool signAllowed);

// The edit's text changed (typed, pasted or shown): a number is clamped into
// the manager's range and applied with the edit as sender, so that the edit
// keeps what the user types; a number beyond the float range gives the limit
// of its sign. Text that is no number changes nothing. True when the number
// was above the range: no further digit brings it back, so the edit shows
// the capped value at once, as the fields it updates do.
bool ApplyNumEditText(TNumMngr& manager, INumControl* edit, std::string_view text);

// The text an edit shows for the manager's value ("0" without a manager).
std::string NumEditShownText(const TNumMngr* manager, std::string_view format);

// Leaving the edit (or Enter in it): when the text is not what the value
// shows, the manager takes it with SetText, which rewrites every bound
// control, the edit too; text that does not convert is reported once and
// changes nothing: false then (the edit shows the value again).
bool NumEditLeft(TNumMngr& manager, INumControl* edit, std::string_view text,
                 std::string_view format);

}  // namespace kp
