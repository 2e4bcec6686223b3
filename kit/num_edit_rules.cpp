/*
 * Links the text of a number edit to its manager. Characters are filtered first, each text change
 * is applied quietly with the edit as sender, and leaving the edit commits the text through
 * SetText.
 */
#include "kit/num_edit_rules.h"

#include <algorithm>

#include "raster/text_format.h"
#include "kit/num_format.h"

namespace kp {

bool NumEditAcceptsChar(char c, std::string_view text, bool signAllowed) {
  // The cast matters where char is signed: bytes above 127 would be negative and pass as control
  // characters.
  if (static_cast<unsigned char>(c) < 32) return true;
  const bool separatorAllowed = text.find(DecimalSeparator()) == std::string_view::npos;
  return IsNumberChar(c, signAllowed, separatorAllowed);
}

bool ApplyNumEditText(TNumMngr& manager, INumControl* edit, std::string_view text) {
  // Text being typed ("-.") may not convert yet: it is checked when the
  // field is left or Enter is pressed.
  const TNumParse p = ParseNumTextEx(text, manager.GetIsSigned(), false);
  switch (p.result) {
    case TNumParse::Result::Rejected:
      return false;
    case TNumParse::Result::Overflow:
      manager.ApplyOverflow(edit, p.negative);
      return false;
    case TNumParse::Result::Ok:
      manager.ChangeValue(edit, std::clamp(p.value, manager.ValueMin(), manager.ValueMax()));
      // With a negative maximum more digits can help: for -5, "-1" is above the range but "-10" is
      // not, so the text is left alone.
      return p.value > manager.ValueMax() && manager.ValueMax() >= 0 && !manager.WrapAround();
  }
  return false;
}

std::string NumEditShownText(const TNumMngr* manager, std::string_view format) {
  if (!manager) return "0";
  return FormatNumValue(format, manager->GetValue());
}

bool NumEditLeft(TNumMngr& manager, INumControl* edit, std::string_view text,
                 std::string_view format) {
  // Untouched text must not be parsed back: 2.6 shown as "3" would otherwise become 3.
  if (text == NumEditShownText(&manager, format)) return true;
  // Rejected text stops here, before SetText would parse it a second time.
  if (ParseNumTextEx(text, manager.GetIsSigned()).result == TNumParse::Result::Rejected)
    return false;
  manager.SetText(edit, text);
  return true;
}

}  // namespace kp
