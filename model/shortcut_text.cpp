/*
 * Builds the text of a keyboard shortcut from a 16-bit value with the key code in the low byte and
 * the modifiers in the high bits. The fixed table is tried first, then the plus and minus keys,
 * and last the caller's function.
 */
#include "model/shortcut_text.h"

namespace kp {

namespace {

std::string TableKeyText(int32_t k, const TKeyNameFn& keyName) {
  static const char* const kCursorKeys[] = {"Space", "PageUp", "PageDown", "End", "Home",
                                            "Left",  "Up",     "Right",    "Down"};
  if (k == 8) return "BackSpace";
  if (k == 9) return "Tab";
  if (k == 13) return "Enter";
  if (k == 27) return "Esc";
  // The array order must follow the key codes from 32 on: 37 gives index 5, Left.
  if (k >= 32 && k <= 40) return kCursorKeys[k - 32];
  if (k == 45) return "Insert";
  if (k == 46) return "Delete";
  if ((k >= 48 && k <= 57) || (k >= 65 && k <= 90)) return std::string(1, static_cast<char>(k));
  if (k >= 96 && k <= 105) return std::string(1, static_cast<char>('0' + k - 96));
  if (k >= 112 && k <= 135) return "F" + std::to_string(k - 111);
  return KeyNameText(k, keyName);
}

}  // namespace

std::string KeyNameText(int32_t key, const TKeyNameFn& keyName) {
  if (key == 107 || key == 187) return "+";
  if (key == 109 || key == 189) return "-";
  return keyName ? keyName(key) : std::string();
}

std::string ShortCutText(uint16_t shortcut, const TKeyNameFn& keyName) {
  // For example 0x604E has key 0x4E, N, and the bits 0x2000 and 0x4000, which gives Shift+Ctrl+N.
  const std::string key = TableKeyText(shortcut & 0xFF, keyName);
  if (key.empty()) return {};
  std::string text;
  if (shortcut & 0x2000) text += "Shift";
  if (shortcut & 0x4000) text += text.empty() ? "Ctrl" : "+Ctrl";
  if (shortcut & 0x8000) text += text.empty() ? "Alt" : "+Alt";
  if (!text.empty()) text += '+';
  return text + key;
}

std::pair<std::string, std::string> SplitMenuCaption(std::string_view caption, uint16_t shortcut,
                                                     const TKeyNameFn& keyName) {
  const size_t tab = caption.find('\t');
  if (tab == std::string_view::npos) return {std::string(caption), ShortCutText(shortcut, keyName)};
  // A tab in the caption wins: the shortcut value is then ignored, even when nothing follows the
  // tab.
  return {std::string(caption.substr(0, tab)), std::string(caption.substr(tab + 1, 255))};
}

}  // namespace kp
