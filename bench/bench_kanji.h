// Text for the text benchmarks: count different kanji (CP932 level 1, from
// 0x889F on), perLine to a line, lines ended by CR LF, in CP932.
#pragma once

#include <string>

namespace kp::bench {

inline std::string KanjiCp932(int count, int perLine) {
  std::string text;
  int lead = 0x88, trail = 0x9F;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && i % perLine == 0) text += "\r\n";
    text.push_back(static_cast<char>(lead));
    text.push_back(static_cast<char>(trail));
    if (++trail == 0x7F) ++trail;
    if (trail > 0xFC) {
      ++lead;
      trail = 0x40;
    }
  }
  return text;
}

}  // namespace kp::bench
