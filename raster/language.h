// The language of the process: Japanese for Kestrelpad, simplified Chinese for
// KestrelpadCn. Both executables are built from the same code; each one's
// main fixes the value before anything else runs. It decides the texts
// (raster/texts.h), the code page of files, packets and the clipboard
// (raster/codepage.h) and the character set the interface hands to the font
// chooser. Tests switch it with ScopedLanguage.
#pragma once

#include <cstdint>

namespace kp {

enum class TLanguage : uint8_t { Japanese = 0, Chinese = 1 };
inline constexpr int kLanguageCount = 2;

// Japanese until a main sets it.
TLanguage ProcessLanguage();
// Only the mains (and ScopedLanguage) call this.
void SetProcessLanguage(TLanguage language);

// The character set the interface passes to its font chooser where the
// deliverables differ (the caption strips, the item list view):
// DEFAULT_CHARSET (1) in KestrelpadCn, SHIFTJIS_CHARSET (128) in Kestrelpad.
int InterfaceCharset();

// Sets the language for its lifetime and puts the previous one back after.
class ScopedLanguage {
 public:
  explicit ScopedLanguage(TLanguage language) : previous_(ProcessLanguage()) {
    SetProcessLanguage(language);
  }
  ~ScopedLanguage() { SetProcessLanguage(previous_); }
  ScopedLanguage(const ScopedLanguage&) = delete;
  ScopedLanguage& operator=(const ScopedLanguage&) = delete;

 private:
  TLanguage previous_;
};

}  // namespace kp
