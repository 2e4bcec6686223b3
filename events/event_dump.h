// A readable listing of an event record, one line per packet: position,
// category and code, the length after the code bytes, and the display name.
// A walk that meets a bad packet ends with a line saying why.
#pragma once

#include <cstdint>
#include <string>

#include "events/packet_format.h"

namespace kp {

// Lists the packets of [start, end) of a record (end is clipped to its size).
std::string DumpEventRecord(const EventBytes& bytes, uint32_t start, uint32_t end);
inline std::string DumpEventRecord(const EventBytes& bytes) {
  return DumpEventRecord(bytes, 0, bytes.Size());
}
// The same listing, line by line to the debug output.
void DumpEventRecordToLog(const EventBytes& bytes);

}  // namespace kp
