/*
 * Walks a record packet by packet and gathers the listing in one string; the log variant builds
 * that whole string first, then cuts it at its newlines.
 */
#include "events/event_dump.h"

#include <cinttypes>
#include <cstdio>

#include "events/event_names.h"
#include "raster/host.h"

namespace kp {

std::string DumpEventRecord(const EventBytes& bytes, uint32_t start, uint32_t end) {
  std::string out;
  char line[160];
  PacketWalker walker(bytes, start, end);
  for (;;) {
    PacketInfo info;
    const PacketStatus status = walker.Next(info);
    switch (status) {
      case PacketStatus::kEnd: return out;
      case PacketStatus::kOk:
        std::snprintf(line, sizeof line, "%08x  (%u,%u)  %u  ", info.position,
                      unsigned(info.category), unsigned(info.code), info.length);
        out += line;
        // Appended to the string directly, so the name's length is not bound by the 160-byte
        // buffer.
        out += EventName(info.category, info.code);
        out += '\n';
        // Goes on with the outer loop, while break in the cases below leaves just the switch and
        // reaches the shared append and return.
        continue;
      case PacketStatus::kCutCode:
        std::snprintf(line, sizeof line, "%08x  (%u,?)  cut short\n", info.position,
                      unsigned(info.category));
        break;
      case PacketStatus::kNoLength:
        std::snprintf(line, sizeof line, "%08x  (%u,%u)  unknown packet\n", info.position,
                      unsigned(info.category), unsigned(info.code));
        break;
      case PacketStatus::kPastEnd:
        std::snprintf(line, sizeof line, "%08x  (%u,%u)  %" PRId64 "  runs past the end\n",
                      info.position, unsigned(info.category), unsigned(info.code),
                      info.claimedLength);
        break;
    }
    out += line;
    return out;
  }
}

void DumpEventRecordToLog(const EventBytes& bytes) {
  const std::string text = DumpEventRecord(bytes);
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    DebugLog().Write(std::string_view(text).substr(from, to - from));
    // Steps over the newline: for "a\nb\n" from goes 0, 2, 4 and the loop ends without writing an
    // empty last line.
    from = to + 1;
  }
}

}  // namespace kp
