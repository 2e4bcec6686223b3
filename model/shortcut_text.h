// The shortcut text a menu shows right-aligned beside a caption, built the
// same in every language: "Shift+Ctrl+N", "Ctrl+Alt+O", "Ctrl++", "F12".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kp {

// The platform's name of a key code outside the table ("" when it has none).
using TKeyNameFn = std::function<std::string(int32_t key)>;

// The key text of a key code: the table's names, letters and digits, the
// keypad digits, F1..F24; "+" and "-" for the plus and minus keys; any other
// key through keyName (empty without one).
std::string KeyNameText(int32_t key, const TKeyNameFn& keyName);
// Modifiers in the order Shift, Ctrl, Alt, joined with "+", then the key
// text; empty when the key has no text.
std::string ShortCutText(uint16_t shortcut, const TKeyNameFn& keyName = {});

// A caption split at its first tab: the text and what follows (at most 255
// characters); without a tab the second part is the shortcut's text.
std::pair<std::string, std::string> SplitMenuCaption(std::string_view caption, uint16_t shortcut,
                                                     const TKeyNameFn& keyName = {});

}  // namespace kp
